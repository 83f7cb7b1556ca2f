// Events and waits on the simulation's clock, and the closing of its handles.
#include <algorithm>

#include "platform/posix/sim/SimCore.h"

using namespace qvsim::core;

// Closes an object of whatever kind the handle names, unlike DestroyList, which insists on a
// device list.
BOOL qvsim::core::Close(HANDLE object)
{
    Record("CloseHandle", object);
    if (!Find(object)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    S().objects.erase(reinterpret_cast<uintptr_t>(object));
    return TRUE;
}

HANDLE qvsim::core::CreateEvent(BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    Object object;
    object.kind = Kind::Event;
    object.manualReset = manualReset != FALSE;
    object.signalled = initialState != FALSE;
    const HANDLE event = NewHandle(object);
    // Recorded after the creation, so that the record can carry the new handle.
    Record("CreateEventW", event, name ? name : u"", manualReset, initialState);
    return event;
}

// The all-bits-set value is the current process, which is never signalled
// while the process runs: a wait on it runs out.
DWORD qvsim::core::Wait(HANDLE object, DWORD milliseconds)
{
    Record("WaitForSingleObject", object, {}, milliseconds);
    const uint64_t now = Now();
    // The clock counts microseconds. The 64-bit factor keeps long waits from overflowing:
    // 5,000,000 ms becomes 5,000,000,000.
    const uint64_t deadline = milliseconds == INFINITE ? kNever : now + milliseconds * 1000ull;
    if (object == INVALID_HANDLE_VALUE) {
        if (deadline == kNever) {
            Fault("an endless wait on the current process");
            return WAIT_FAILED;
        }
        AdvanceTo(deadline);
        return WAIT_TIMEOUT;
    }
    if (!FindKind(object, Kind::Event)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    AdvanceTo(now);
    for (;;) {
        // Looked up afresh on each round instead of keeping the pointer across AdvanceTo.
        Object* event = FindKind(object, Kind::Event);
        if (event->signalled) {
            // A successful wait consumes an auto-reset event, while a manual-reset one stays
            // signalled.
            if (!event->manualReset) {
                event->signalled = false;
            }
            return WAIT_OBJECT_0;
        }
        // Finds the earliest moment at which an unfinished overlapped transfer tied to this event
        // falls due, so the clock can jump there without polling.
        uint64_t next = kNever;
        for (const Transfer& transfer : S().transfers) {
            if (!transfer.done && transfer.overlapped && transfer.overlapped->hEvent == object) {
                next = std::min(next, DueTime(transfer));
            }
        }
        // A transfer due exactly at the deadline still counts. For a 2000 ms wait, one due after
        // 6000 ms ends the search.
        if (next == kNever || next > deadline) {
            break;
        }
        AdvanceTo(next);
    }
    // With no such transfer left, an infinite wait could never return, so it is reported as a
    // fault.
    if (deadline == kNever) {
        Fault("an endless wait on an event that nothing will signal");
        return WAIT_FAILED;
    }
    AdvanceTo(deadline);
    if (FindKind(object, Kind::Event)->signalled) {
        return WAIT_OBJECT_0;  // something else due by the deadline signalled it
    }
    ReleaseAfterWait(object);
    return WAIT_TIMEOUT;
}
