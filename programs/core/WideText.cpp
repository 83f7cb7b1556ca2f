/*
 * Converts texts between UTF-8 and UTF-16 by calling the system twice, first without a buffer to
 * learn the length, then to fill a string of that size. SystemErrorText builds on this to give
 * system messages as UTF-8.
 */
#include <windows.h>

#include "programs/core/WideText.h"

std::wstring WideFromUtf8(const std::string& text)
{
    // The system call treats a length of zero as an error, so an empty text is answered here.
    if (text.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(length > 0 ? length : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Utf8FromWide(const std::wstring& text)
{
    if (text.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(length > 0 ? length : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

std::string SystemErrorText(unsigned long error)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Copied before LocalFree releases the buffer that the system allocated.
    std::wstring wide = length && text ? std::wstring(text, length) : std::wstring();
    if (text) {
        LocalFree(text);
    }
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) {
        wide.pop_back();
    }
    // Reached when the system has no text for the code: 9999999 would then read "error 9999999".
    if (wide.empty()) {
        return "error " + std::to_string(error);
    }
    return Utf8FromWide(wide);
}
