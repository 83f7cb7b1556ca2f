// The text a Windows console gets, apart from the Windows calls, so that
// the Linux build's tests check it too.
#include <cstdint>

#include "programs/quorvel-update/Console.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The length of the sequence that a lead byte starts; 0 for a byte that
// starts none (a continuation byte, C0 and C1, F5 to FF).
size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead < 0xE0) {
        return 2;
    }
    if (lead >= 0xE0 && lead < 0xF0) {
        return 3;
    }
    return lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
}

bool Continues(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::u16string ConsoleUnits(std::string* pending, std::string_view bytes)
{
    // The smallest code point of each length: below it a sequence is overlong.
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    const std::string text = *pending + std::string(bytes);
    const bool last = bytes.empty();
    pending->clear();
    std::u16string units;
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        const size_t length = SequenceLength(lead);
        if (length == 0) {
            units += kReplacement;
            ++at;
            continue;
        }
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        size_t have = 1;
        while (have < length && at + have < text.size() && Continues(text[at + have])) {
            code = code << 6 | (static_cast<unsigned char>(text[at + have]) & 0x3F);
            ++have;
        }
        if (have < length) {
            if (at + have == text.size() && !last) {
                *pending = text.substr(at);  // the rest comes with the next piece
                break;
            }
            units += kReplacement;
            at += have;
            continue;
        }
        at += length;
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
            units += kReplacement;
        } else if (code >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(code);
        }
    }
    return units;
}
