#pragma once

#include <cstddef>

// Converts the decimal text at the start of [text, text + size) the way the C
// library's atof does in the "C" locale, whatever locale the host has set:
// white space, an optional sign, digits with an optional full stop and
// fraction, an optional exponent. No "inf", "nan" or hexadecimal forms. Stops
// at a zero byte or at the end; reads nothing beyond it.
double ConvertVersionText(const unsigned char* text, size_t size);
