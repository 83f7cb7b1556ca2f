// Wide text: length, bounded formatting, and conversions to and from UTF-8.
#include <cstdarg>
#include <string>

#include "platform/posix/system/System.h"

extern "C" int WINAPI lstrlenW(LPCWSTR text)
{
    if (!text) {
        return 0;
    }
    int length = 0;
    while (text[length]) {
        ++length;
    }
    return length;
}

namespace {

void AppendNumber(std::u16string& out, long long value, unsigned base)
{
    bool negative = value < 0;
    unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
    char16_t digits[24];
    int n = 0;
    do {
        const unsigned digit = static_cast<unsigned>(magnitude % base);
        digits[n++] = static_cast<char16_t>(digit < 10 ? u'0' + digit : u'a' + digit - 10);
        magnitude /= base;
    } while (magnitude);
    if (negative) {
        out += u'-';
    }
    while (n) {
        out += digits[--n];
    }
}

// The conversions of the Microsoft C runtime's wide printf that the library
// uses: %s (wide text, as in the wide functions), %d, %u, %x and %%.
std::u16string Format(LPCWSTR format, va_list args)
{
    std::u16string out;
    for (const WCHAR* p = format; *p; ++p) {
        if (*p != u'%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == u'l') {
            ++p;  // %ls is wide text as well
        }
        switch (*p) {
        case u's': {
            LPCWSTR text = va_arg(args, LPCWSTR);
            out += text ? text : u"(null)";
            break;
        }
        case u'd':
            AppendNumber(out, va_arg(args, int), 10);
            break;
        case u'u':
            AppendNumber(out, va_arg(args, unsigned), 10);
            break;
        case u'x':
            AppendNumber(out, va_arg(args, unsigned), 16);
            break;
        case u'%':
            out += u'%';
            break;
        default:
            return out;  // unsupported: stop rather than misread the arguments
        }
    }
    return out;
}

}  // namespace

// At most cchDest - 1 characters and always a terminator; nothing at all when
// the capacity is 0 or beyond STRSAFE_MAX_CCH.
extern "C" HRESULT StringCchPrintfW(LPWSTR dest, size_t cchDest, LPCWSTR format, ...)
{
    qvposix::PlatformCall call;
    if (cchDest == 0 || cchDest > STRSAFE_MAX_CCH) {
        return STRSAFE_E_INVALID_PARAMETER;
    }
    va_list args;
    va_start(args, format);
    const std::u16string text = Format(format, args);
    va_end(args);
    const size_t room = cchDest - 1;
    const size_t n = text.size() < room ? text.size() : room;
    text.copy(dest, n);
    dest[n] = 0;
    return text.size() <= room ? S_OK : STRSAFE_E_INSUFFICIENT_BUFFER;
}

namespace qvposix {

std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string FromUtf8(const std::string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        uint32_t c = lead;
        int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        if (extra) {
            c = lead & (0x3F >> extra);
        }
        ++i;
        for (; extra > 0 && i < text.size(); --extra, ++i) {
            c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

bool EqualsIgnoreCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsDevicePath(LPCWSTR name)
{
    const std::u16string path(name);
    return path.rfind(u"\\\\?\\", 0) == 0 || path.rfind(u"\\\\.\\", 0) == 0;
}

}  // namespace qvposix
