// Helpers shared by the tests of the library on the simulated system.
#pragma once

#include <string>

#include "api/ModuleState.h"
#include "include/quorvel.h"
#include "platform/posix/Sim.h"

inline std::u16string Text(const QUORVEL_WCHAR* text)
{
    return text ? std::u16string(text) : std::u16string(u"<null>");
}

inline std::u16string LastMessage()
{
    return Text(GetLastErrorMessage());
}

// The message RecordErrorMessage builds for an operation and the text of its code.
inline std::u16string Message(const std::u16string& operation, int code, const std::u16string& text)
{
    std::u16string number;
    for (char c : std::to_string(code)) {
        number += static_cast<char16_t>(c);
    }
    return operation + u" failed with error " + number + u": " + text;
}

inline std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}
