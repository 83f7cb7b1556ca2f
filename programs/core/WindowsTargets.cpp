#include "programs/core/WindowsTargets.h"

#include <cwchar>

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* start)
{
    return text.compare(0, std::wcslen(start), start) == 0;
}

bool IsPortDigit(wchar_t c)
{
    // "Naming Files, Paths, and Namespaces": Windows takes the ISO/IEC 8859-1
    // superscript digits ¹, ² and ³ for digits in COM# and LPT#, so that
    // COM¹ is reserved in every folder as COM1 is.
    return (c >= L'1' && c <= L'9') || c == L'\u00B9' || c == L'\u00B2' || c == L'\u00B3';
}

}  // namespace

bool NamesAWindowsDevice(const std::wstring& path)
{
    if (StartsWith(path, L"\\\\.\\") || StartsWith(path, L"//./") || StartsWith(path, L"\\\\?\\GLOBALROOT")) {
        return true;
    }
    const size_t slash = path.find_last_of(L"\\/:");
    std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ') {
        name.pop_back();
    }
    for (wchar_t& c : name) {
        c = c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c;
    }
    if (name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"NUL" || name == L"CONIN$" ||
        name == L"CONOUT$") {
        return true;
    }
    return name.size() == 4 && (StartsWith(name, L"COM") || StartsWith(name, L"LPT")) && IsPortDigit(name[3]);
}

bool ReparseTagIsALink(uint32_t tag)
{
    // "Reparse Point Tags": bit 29 is the name surrogate bit, which
    // IsReparseTagNameSurrogate tests: the file or folder represents another
    // named entity in the system.
    constexpr uint32_t kNameSurrogate = 0x20000000;
    return (tag & kNameSurrogate) != 0;
}
