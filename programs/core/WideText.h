// Windows: UTF-8, as the updater keeps its texts, to and from the system's UTF-16.
#pragma once

#include <string>

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
// The system's text for a Win32 error code, without the line end.
std::string SystemErrorText(unsigned long error);
