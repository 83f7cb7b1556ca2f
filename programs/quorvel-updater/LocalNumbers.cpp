// Numbers in the signs the language's catalogue gives (DecimalSign,
// DigitGroupSeparator, DigitGroupFrom), not the C library's or the system's locale: the
// window writes the same whatever the machine is set to, and the tests see
// what a user sees.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "programs/quorvel-updater/WindowWords.h"

std::string NumberIn(WindowLanguage language, unsigned long long value)
{
    const std::string digits = std::to_string(value);
    // A count the catalogue does not give as a number keeps English's.
    const unsigned long from = std::strtoul(Template(WindowText::DigitGroupFrom, language), nullptr, 10);
    if (digits.size() < (from ? from : 4)) {
        return digits;
    }
    const std::string separator = Template(WindowText::DigitGroupSeparator, language);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += separator;
        }
        text += digits[i];
    }
    return text;
}

std::string DecimalIn(WindowLanguage language, double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string written = text;
    // The C library's point, whatever its locale writes.
    const size_t point = written.find_first_not_of("-0123456789");
    if (point != std::string::npos) {
        written.replace(point, 1, Template(WindowText::DecimalSign, language));
    }
    return written;
}
