/*
 * Decodes zero-terminated UTF-16 unit by unit, joining surrogate pairs into one code point, and
 * appends each code point as one to four UTF-8 bytes.
 */
#include "programs/core/Utf8.h"

#include <cstdint>

namespace {

void Append(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string Utf8FromUtf16(const QUORVEL_WCHAR* text)
{
    std::string out;
    if (!text) {
        return out;
    }
    for (size_t i = 0; text[i]; ++i) {
        const uint32_t unit = static_cast<uint16_t>(text[i]);
        if (unit >= 0xD800 && unit < 0xDC00) {
            // Reading one unit ahead stays inside the text: the current unit is not zero, so the
            // next is at worst the terminator, which fails the range test.
            const uint32_t next = static_cast<uint16_t>(text[i + 1]);
            if (next >= 0xDC00 && next < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, appended as F0 9F 98 80.
                Append(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
            // Only this unit is replaced; the one after it gets its own turn in the next round.
            Append(out, 0xFFFD);
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            Append(out, 0xFFFD);
        } else {
            Append(out, unit);
        }
    }
    return out;
}
