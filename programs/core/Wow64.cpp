#include "programs/core/Wow64.h"

#include <windows.h>

bool RunsUnderWow64()
{
    // Looked up: the call is missing from the oldest systems, which have no WOW64.
    BOOL wow64 = FALSE;
    typedef BOOL(WINAPI * IsWow64ProcessFunction)(HANDLE, PBOOL);
    const auto isWow64 = reinterpret_cast<IsWow64ProcessFunction>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
    if (isWow64) {
        isWow64(GetCurrentProcess(), &wow64);
    }
    return wow64 != FALSE;
}
