/*
 * Turns a StepFailure into a sentence, an optional detail and an error code. DescribeFailure
 * starts from the failure's own problem text and the code for its cause. For a failed transfer
 * that left a library message, it takes the system code out of that message, which may then
 * replace the sentence and turn the error into a timeout. The functions share no changing state;
 * each result depends on the arguments alone.
 */
#include "programs/core/FailureWords.h"

#include <cstdlib>

namespace {

// The system codes a failed transfer reports, in the words of a mouse.
// 996: the overlapped wait of 2000 ms ran out; 121: the driver's pipe timeout.
std::string PlainWords(long code, bool reading)
{
    switch (code) {
    case 996:  // ERROR_IO_INCOMPLETE
    case 258:  // WAIT_TIMEOUT
    case 1460: // ERROR_TIMEOUT
        return reading ? "the mouse did not answer within 2 s" : "the mouse did not take the data within 2 s";
    case 121:  // ERROR_SEM_TIMEOUT
        return reading ? "the mouse did not answer within the driver's time limit"
                       : "the mouse did not take the data within the driver's time limit";
    case 1167:  // ERROR_DEVICE_NOT_CONNECTED
    case 1168:  // ERROR_NOT_FOUND
    case 6:     // ERROR_INVALID_HANDLE: the device went away under an open pipe
        return "the mouse was disconnected";
    case 23:  // ERROR_CRC
        return "the data was damaged on the way (CRC error)";
    case 31:  // ERROR_GEN_FAILURE
        return "the mouse or its driver reported a failure";
    case 995:  // ERROR_OPERATION_ABORTED
        return "the transfer was cancelled";
    case 2:
    case 3:
        return "the mouse's pipes were not found (is its driver installed?)";
    case 5:
        return "access to the mouse was denied";
    // The empty text, which the -1 of a message without a number also ends in, makes
    // DescribeFailure keep the failure's own problem text.
    default:
        return {};
    }
}

// The same four codes that PlainWords words as a time limit. Keep the two lists in step, or the
// sentence and ErrorCode::Timeout would contradict each other.
bool IsTimeout(long code)
{
    return code == 996 || code == 121 || code == 258 || code == 1460;
}

// Limits the blocking-mode hint in DescribeFailure: a failure at one of these two steps gets no
// detail about a missing transfer message.
bool IsTransferStep(UpdateStep step)
{
    return step != UpdateStep::Connect && step != UpdateStep::CheckNewVersion;
}

bool ReadingStep(UpdateStep step)
{
    return step == UpdateStep::ReadVersion || step == UpdateStep::QueryWriteable ||
           step == UpdateStep::Initialise || step == UpdateStep::ReadChunkAck ||
           step == UpdateStep::ReadUpdateAck || step == UpdateStep::ReadNewVersion;
}

}  // namespace

// Takes the number right behind the first marker: in "WritePipe failed with error 121: ..." the
// marker is found at 9, the digits start at 28, and strtol stops at the colon with 121.
long LibraryErrorCode(const std::string& message)
{
    static const std::string marker = " failed with error ";
    const size_t at = message.find(marker);
    if (at == std::string::npos) {
        return -1;
    }
    const char* digits = message.c_str() + at + marker.size();
    char* end = nullptr;
    const long code = std::strtol(digits, &end, 10);
    // strtol leaves end at digits when it converted nothing, which tells a missing number from a
    // real code 0.
    return end != digits ? code : -1;
}

FailureWords DescribeFailure(const StepFailure& failure, bool blocking)
{
    FailureWords described;
    described.words = failure.problem;
    switch (failure.cause) {
    case FailureCause::NoMouse: described.code = ErrorCode::NoMouse; break;
    case FailureCause::SeveralMice: described.code = ErrorCode::SeveralMice; break;
    case FailureCause::ConnectFailed: described.code = ErrorCode::ConnectFailed; break;
    case FailureCause::Refused: described.code = ErrorCode::Refused; break;
    case FailureCause::VersionMismatch: described.code = ErrorCode::VersionMismatch; break;
    case FailureCause::Transfer: described.code = ErrorCode::TransferFailed; break;
    }
    if (!failure.libraryMessage.empty()) {
        described.detail = "library message: " + failure.libraryMessage;
        const long code = LibraryErrorCode(failure.libraryMessage);
        if (failure.cause == FailureCause::Transfer) {
            // A query writes its block before it reads the answer: a
            // WritePipe message says the write was what failed.
            const bool reading = ReadingStep(failure.step) && failure.libraryMessage.rfind("WritePipe", 0) != 0;
            // At ReadVersion, code 121 thus becomes "did not answer", but "did not take the data"
            // when the message begins with WritePipe.
            const std::string plain = PlainWords(code, reading);
            if (!plain.empty()) {
                described.words = plain;
            }
            if (IsTimeout(code)) {
                described.code = ErrorCode::Timeout;
            }
        }
    } else if (blocking && failure.cause == FailureCause::Transfer && IsTransferStep(failure.step)) {
        described.detail = "in blocking mode the library records no message for a failed transfer; "
                           "run without --blocking (the default overlapped mode) to see the system's reason";
    }
    return described;
}
