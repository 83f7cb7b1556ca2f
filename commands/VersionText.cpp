#include "commands/VersionText.h"

#include <charconv>
#include <cmath>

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
    size_t digits = integerEnd - numberStart;
    size_t numberEnd = integerEnd;
    if (numberEnd < end && text[numberEnd] == '.') {
        const size_t fractionEnd = SkipDigits(text, numberEnd + 1, end);
        digits += fractionEnd - (numberEnd + 1);
        numberEnd = fractionEnd;
    }
    if (digits == 0) {
        return 0.0;  // no digit before or after the point: no number
    }
    bool negativeExponent = false;
    if (numberEnd < end && (text[numberEnd] == 'e' || text[numberEnd] == 'E')) {
        size_t exponent = numberEnd + 1;
        if (exponent < end && (text[exponent] == '+' || text[exponent] == '-')) {
            negativeExponent = text[exponent] == '-';
            ++exponent;
        }
        const size_t exponentEnd = SkipDigits(text, exponent, end);
        if (exponentEnd > exponent) {
            numberEnd = exponentEnd;  // an exponent without digits is not part of the number
        }
    }

    // The span is checked against the grammar above; from_chars converts it
    // exactly and without regard to the locale.
    double value = 0.0;
    const char* first = reinterpret_cast<const char*>(text + numberStart);
    const char* last = reinterpret_cast<const char*>(text + numberEnd);
    const std::from_chars_result result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
        value = negativeExponent ? 0.0 : HUGE_VAL;  // as strtod: overflow to infinity, underflow to zero
    }
    return negative ? -value : value;
}
