#include "transport/PipeTransfer.h"

#include "api/LastError.h"
#include "api/ModuleState.h"

namespace {

constexpr DWORD kWaitMilliseconds = 2000;

// Overlapped transfers share one record and one event per direction for the
// whole module, and the caller's buffer and count live only for the call. So
// a transfer must have ended before the routine returns: CancelIo only asks
// the driver to cancel, and the cancelled transfer may still complete, with
// data, into the buffer and the record. Waiting for it here is what makes the
// next transfer in this direction safe.
//
// Only a transfer that the start put in flight is waited for. A start that
// failed at once (an empty handle, a removed device) leaves the record marked
// pending without anything that would ever end it, and a wait on it would
// return a stale count or never return.
//
// The wait is the routine's own housekeeping: the thread's last error stays
// what the collection left, so that a caller's message carries the reason
// the transfer failed, not the cancellation's code.
//
// The wait has no time limit, on purpose. Until the driver has ended the
// cancelled request it may still write into the caller's buffer and the
// shared record, so returning earlier would be unsafe. The price: a driver
// that never ends a cancelled request hangs the calling thread here. CancelIo
// cancels only the calling thread's transfers, and this is the thread that
// started the transfer.
void EndTransfer(HANDLE pipe, LPOVERLAPPED overlapped, DWORD* count, BOOL inFlight)
{
    CancelIo(pipe);
    if (inFlight) {
        const DWORD reason = GetLastError();
        GetOverlappedResult(pipe, overlapped, count, TRUE);
        SetLastError(reason);
    }
}

BOOL InFlight(BOOL started)
{
    return started || GetLastError() == ERROR_IO_PENDING;
}

// A host may pass no count. The system faults on a null count of a transfer
// without an OVERLAPPED record, and the overlapped path below reads the count
// itself, so a local one stands in.
DWORD* CountOrLocal(DWORD* count, DWORD* local)
{
    return count ? count : local;
}

}  // namespace

BOOL WritePipe(HANDLE pipe, LPCVOID data, DWORD length, DWORD* count)
{
    DWORD local = 0;
    count = CountOrLocal(count, &local);
    if (!g_module.overlappedMode) {
        return WriteFile(pipe, data, length, count, nullptr);
    }
    LPOVERLAPPED overlapped = &g_module.writeOverlapped;
    const BOOL inFlight = InFlight(WriteFile(pipe, data, length, count, overlapped));

    BOOL ok = TRUE;
    if (WaitForSingleObject(g_module.writeEvent, kWaitMilliseconds) != WAIT_OBJECT_0) {
        ok = FALSE;  // a write records nothing for the wait
    }
    if (!GetOverlappedResult(pipe, overlapped, count, FALSE)) {
        RecordErrorMessage(TEXT("WritePipe"));
        ok = FALSE;
    }
    if (!ok) {
        EndTransfer(pipe, overlapped, count, inFlight);
    }
    if (*count != length) {
        ok = FALSE;  // a short write fails without a message
    }
    return ok ? 1 : 0;
}

BOOL ReadPipe(HANDLE pipe, LPVOID buffer, DWORD length, DWORD* count)
{
    DWORD local = 0;
    count = CountOrLocal(count, &local);
    if (!g_module.overlappedMode) {
        return ReadFile(pipe, buffer, length, count, nullptr);
    }
    LPOVERLAPPED overlapped = &g_module.readOverlapped;
    const BOOL inFlight = InFlight(ReadFile(pipe, buffer, length, count, overlapped));

    BOOL ok = TRUE;
    if (WaitForSingleObject(g_module.readEvent, kWaitMilliseconds) != WAIT_OBJECT_0) {
        RecordErrorMessage(TEXT("ReadPipe"));
        ok = FALSE;
    }
    if (!GetOverlappedResult(pipe, overlapped, count, FALSE)) {
        RecordErrorMessage(TEXT("ReadPipe"));
        ok = FALSE;
    }
    if (!ok) {
        EndTransfer(pipe, overlapped, count, inFlight);
    }
    // A read that brought nothing keeps its status; one that brought part of
    // what it asked for fails, with a message.
    if (*count == 0 || *count == length) {
        return ok ? 1 : 0;
    }
    RecordErrorMessage(TEXT("ReadPipe"));
    return 0;
}
