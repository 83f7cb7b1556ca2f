// The NT status of a transfer in its OVERLAPPED record, and the Win32 code
// it carries.
#include "platform/posix/system/System.h"

namespace qvposix {

ULONG_PTR StatusFromError(DWORD error)
{
    return error == ERROR_OPERATION_ABORTED ? kStatusCancelled : 0xC0070000u | (error & 0xFFFF);
}

DWORD ErrorFromStatus(ULONG_PTR status)
{
    if (status == kStatusCancelled) {
        return ERROR_OPERATION_ABORTED;
    }
    return (status & 0xFFFF0000u) == 0xC0070000u ? static_cast<DWORD>(status & 0xFFFF)
                                                : ERROR_GEN_FAILURE;
}

bool IsErrorStatus(ULONG_PTR status)
{
    return (status & 0xC0000000u) == 0xC0000000u;
}

BOOL ReportRecord(const OVERLAPPED& overlapped, LPDWORD count)
{
    *count = static_cast<DWORD>(overlapped.InternalHigh);
    if (IsErrorStatus(overlapped.Internal)) {
        SetLastError(ErrorFromStatus(overlapped.Internal));
        return FALSE;
    }
    return TRUE;
}

}  // namespace qvposix
