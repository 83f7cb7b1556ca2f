#include "commands/VersionText.h"

#include <algorithm>

#include <fast_float/fast_float.h>

namespace {

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

size_t SkipDigits(const unsigned char* text, size_t at, size_t end)
{
    while (at < end && IsDigit(text[at])) {
        ++at;
    }
    return at;
}

}  // namespace

double ConvertVersionText(const unsigned char* text, size_t size)
{
    size_t end = 0;
    while (end < size && text[end] != 0) {
        ++end;
    }
    size_t at = 0;
    while (at < end && IsSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < end && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const size_t numberStart = at;
    const size_t integerEnd = SkipDigits(text, at, end);
    size_t fractionEnd = integerEnd;
    if (fractionEnd < end && text[fractionEnd] == '.') {
        fractionEnd = SkipDigits(text, fractionEnd + 1, end);
    }
    const size_t digits = (integerEnd - numberStart) +
                          (fractionEnd > integerEnd ? fractionEnd - integerEnd - 1 : 0);
    if (digits == 0) {
        return 0.0;  // no digit before or after the point: no number
    }

    size_t numberEnd = fractionEnd;
    if (numberEnd < end && (text[numberEnd] == 'e' || text[numberEnd] == 'E')) {
        size_t digit = numberEnd + 1;
        if (digit < end && (text[digit] == '+' || text[digit] == '-')) {
            ++digit;
        }
        const size_t exponentEnd = SkipDigits(text, digit, end);
        if (exponentEnd > digit) {  // an exponent without digits is not part of the number
            numberEnd = exponentEnd;
        }
    }

    // The span is checked against the grammar above. fast_float converts it
    // exactly (correctly rounded, as strtod), without regard to the locale and
    // without exceptions or allocation; out of range it gives infinity or
    // zero by the value itself ("1000...0e-1" is still huge), as strtod does.
    double value = 0.0;
    const char* first = reinterpret_cast<const char*>(text + numberStart);
    const char* last = reinterpret_cast<const char*>(text + numberEnd);
    fast_float::from_chars(first, last, value);
    return negative ? -value : value;
}
