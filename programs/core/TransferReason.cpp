/*
 * Turns the message of a failed transfer into a reason in two stages: the number behind a fixed
 * marker is parsed out, then a switch groups the system codes. A message without a usable number
 * yields -1, which matches no case and so ends as Unknown.
 */
#include "programs/core/TransferReason.h"

#include <cstdlib>

namespace {

// The Windows system codes that a failed transfer's message carries, by
// their Windows names.
namespace code {
constexpr long kFileNotFound = 2;           // ERROR_FILE_NOT_FOUND
constexpr long kPathNotFound = 3;           // ERROR_PATH_NOT_FOUND
constexpr long kAccessDenied = 5;           // ERROR_ACCESS_DENIED
constexpr long kInvalidHandle = 6;          // ERROR_INVALID_HANDLE: the device went away under an open pipe
constexpr long kCrc = 23;                   // ERROR_CRC
constexpr long kGenFailure = 31;            // ERROR_GEN_FAILURE
constexpr long kSemTimeout = 121;           // ERROR_SEM_TIMEOUT: the driver's pipe timeout
constexpr long kWaitTimeout = 258;          // WAIT_TIMEOUT
constexpr long kOperationAborted = 995;     // ERROR_OPERATION_ABORTED
constexpr long kIoIncomplete = 996;         // ERROR_IO_INCOMPLETE: the overlapped wait ran out
constexpr long kDeviceNotConnected = 1167;  // ERROR_DEVICE_NOT_CONNECTED
constexpr long kNotFound = 1168;            // ERROR_NOT_FOUND
constexpr long kTimeout = 1460;             // ERROR_TIMEOUT
}  // namespace code

}  // namespace

long LibraryErrorCode(const std::string& message)
{
    static const std::string marker = " failed with error ";
    // The first marker counts, wherever it stands, so the operation's name before it can have any
    // length. A message ending in " failed with error 121: ..." gives 121, which ReasonOfCode
    // makes DriverTimedOut.
    const size_t at = message.find(marker);
    if (at == std::string::npos) {
        return -1;
    }
    const char* digits = message.c_str() + at + marker.size();
    char* end = nullptr;
    // Parsing stops by itself at the first character that is no digit, such as the colon before
    // the system's text.
    const long value = std::strtol(digits, &end, 10);
    // strtol leaves end at the start when it converts nothing. Without this test its 0 would pass
    // for a real system code.
    return end != digits ? value : -1;
}

TransferReason ReasonOfCode(long value)
{
    switch (value) {
    case code::kIoIncomplete:
    case code::kWaitTimeout:
    case code::kTimeout:
        return TransferReason::WaitTimedOut;
    // Kept apart from the three codes above, so that the driver's timeout can be told from the
    // library's own wait; IsTimeout joins the two again.
    case code::kSemTimeout:
        return TransferReason::DriverTimedOut;
    case code::kDeviceNotConnected:
    case code::kNotFound:
    case code::kInvalidHandle:
        return TransferReason::Disconnected;
    case code::kCrc:
        return TransferReason::Damaged;
    case code::kGenFailure:
        return TransferReason::DeviceFailure;
    case code::kOperationAborted:
        return TransferReason::Cancelled;
    case code::kFileNotFound:
    case code::kPathNotFound:
        return TransferReason::NoPipes;
    case code::kAccessDenied:
        return TransferReason::AccessDenied;
    default:
        return TransferReason::Unknown;
    }
}

TransferReason ReasonOfMessage(const std::string& message)
{
    // Tested before parsing, because an empty message would also give -1 and come out as Unknown
    // instead of None.
    return message.empty() ? TransferReason::None : ReasonOfCode(LibraryErrorCode(message));
}

bool IsTimeout(TransferReason reason)
{
    return reason == TransferReason::WaitTimedOut || reason == TransferReason::DriverTimedOut;
}
