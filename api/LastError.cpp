#include "api/LastError.h"

#include "api/ModuleState.h"
#include "include/quorvel.h"

void RecordErrorMessage(LPCWSTR operation)
{
    // Read first: any later call may overwrite the thread's last error.
    const DWORD code = GetLastError();

    LPWSTR systemText = nullptr;
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                       FORMAT_MESSAGE_ALLOCATE_BUFFER,
                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<LPWSTR>(&systemText), 0, nullptr);
    // A code without system text leaves the pointer null: the message then ends
    // after the colon.
    LPCWSTR text = systemText ? systemText : TEXT("");

    // 40 characters beyond the two texts always suffice: 21 for the fixed parts
    // of the format, at most 11 for the code, 1 for the terminator.
    const SIZE_T bytes = 2 * (static_cast<SIZE_T>(lstrlenW(text)) + lstrlenW(operation)) + 80;
    LPWSTR block = static_cast<LPWSTR>(LocalAlloc(LMEM_ZEROINIT, bytes));
    // A failed allocation gives a size of 0, so nothing is formatted and the
    // null block is stored: earlier messages stay alive for whoever holds them.
    const size_t capacity = LocalSize(block) / 2;
    StringCchPrintfW(block, capacity, TEXT("%s failed with error %d: %s"), operation,
                     static_cast<int>(code), text);

    g_module.lastErrorMessage = block;  // the previous block is kept, never freed
    LocalFree(systemText);
    // The calls above may change the thread's last error; the caller's next
    // message (ReadPipe can record three in one call) must see the same code.
    SetLastError(code);
}

extern "C" const QUORVEL_WCHAR* QUORVEL_CALL GetLastErrorMessage(void)
{
    return reinterpret_cast<const QUORVEL_WCHAR*>(g_module.lastErrorMessage);
}
