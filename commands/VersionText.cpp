#include "commands/VersionText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// An exponent beyond this puts any value of a few thousand digits out of a
// double's range either way; larger ones are held here.
constexpr long kExponentLimit = 100000;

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

// The power of ten of the first significant digit, plus one: 1 for "5",
// 3 for "123.4", 0 for "0.5", -2 for "0.005"; 0 when all digits are zeros.
long DigitsMagnitude(const unsigned char* text, size_t start, size_t integerEnd, size_t fractionEnd)
{
    for (size_t at = start; at < integerEnd; ++at) {
        if (text[at] != '0') {
            return static_cast<long>(integerEnd - at);
        }
    }
    for (size_t at = integerEnd + 1; at < fractionEnd; ++at) {
        if (text[at] != '0') {
            return -static_cast<long>(at - integerEnd - 1);
        }
    }
    return 0;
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
    long exponent = 0;
    if (numberEnd < end && (text[numberEnd] == 'e' || text[numberEnd] == 'E')) {
        size_t digit = numberEnd + 1;
        const bool negativeExponent = digit < end && text[digit] == '-';
        if (digit < end && (text[digit] == '+' || text[digit] == '-')) {
            ++digit;
        }
        const size_t exponentEnd = SkipDigits(text, digit, end);
        if (exponentEnd > digit) {  // an exponent without digits is not part of the number
            for (; digit < exponentEnd; ++digit) {
                exponent = std::min(exponent * 10 + (text[digit] - '0'), kExponentLimit);
            }
            exponent = negativeExponent ? -exponent : exponent;
            numberEnd = exponentEnd;
        }
    }

    // The span is checked against the grammar above; from_chars converts it
    // exactly and without regard to the locale.
    double value = 0.0;
    const char* first = reinterpret_cast<const char*>(text + numberStart);
    const char* last = reinterpret_cast<const char*>(text + numberEnd);
    if (std::from_chars(first, last, value).ec == std::errc::result_out_of_range) {
        // As strtod: infinity on overflow, zero on underflow, decided by where
        // the first significant digit stands ("1000...0e-1" is still huge).
        const long magnitude = DigitsMagnitude(text, numberStart, integerEnd, fractionEnd) + exponent;
        value = magnitude > 0 ? HUGE_VAL : 0.0;
    }
    return negative ? -value : value;
}
