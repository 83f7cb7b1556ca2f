// Why a transfer failed, as the library's message tells it: the system code
// in "<operation> failed with error <code>: <text>" (the message format is
// part of the library's contract), made into a reason the words can take.
#pragma once

#include <string>

enum class TransferReason {
    None,             // the library recorded no message
    WaitTimedOut,     // the library's own wait for an overlapped transfer ran out
    DriverTimedOut,   // the driver's pipe timeout ended the transfer
    Disconnected,     // the mouse went away
    Damaged,          // the data was damaged on the way (CRC error)
    DeviceFailure,    // the mouse or its driver reported a failure
    Cancelled,        // the transfer was cancelled
    NoPipes,          // the mouse's pipes were not found: its driver may be missing
    AccessDenied,
    Unknown,          // a message with a code of no other reason, or none
};

// The system code in a library message, or -1.
long LibraryErrorCode(const std::string& message);
TransferReason ReasonOfCode(long code);
TransferReason ReasonOfMessage(const std::string& message);
bool IsTimeout(TransferReason reason);

// How long the library waits for a silent mouse, as a host of it sees it.
// Each overlapped transfer waits this long for its end:
constexpr unsigned kLibraryWaitMs = 2000;
// and a reply is given up after this many reads that brought nothing.
constexpr unsigned kEmptyReadsPerReply = 3;
