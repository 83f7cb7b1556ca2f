#include "programs/core/FailureFacts.h"

namespace {

ErrorCode CodeOf(FailureCause cause)
{
    switch (cause) {
    case FailureCause::NoMouse: return ErrorCode::NoMouse;
    case FailureCause::SeveralMice: return ErrorCode::SeveralMice;
    case FailureCause::ConnectFailed: return ErrorCode::ConnectFailed;
    case FailureCause::Refused: return ErrorCode::Refused;
    case FailureCause::VersionMismatch: return ErrorCode::VersionMismatch;
    case FailureCause::Interrupted: return ErrorCode::Interrupted;
    case FailureCause::Transfer: break;
    }
    return ErrorCode::TransferFailed;
}

bool WritesOnly(const StepFacts& facts)
{
    return facts.reads == StepRead::Nothing;
}

}  // namespace

FailureFacts ClassifyFailure(const StepFailure& failure, bool blocking)
{
    const StepFacts& step = FactsOf(failure.step);
    const FailureCause cause = CauseOf(failure.problem);
    FailureFacts facts;
    facts.code = CodeOf(cause);
    facts.mouse = cause == FailureCause::Interrupted ? step.ifStoppedBefore : step.ifFailed;
    if (cause != FailureCause::Transfer) {
        return facts;
    }
    facts.reason = ReasonOfMessage(failure.libraryMessage);
    // A query writes its block before it reads the answer.
    facts.writing = WritesOnly(step) || failure.libraryMessage.rfind("WritePipe", 0) == 0;
    if (IsTimeout(facts.reason)) {
        facts.code = ErrorCode::Timeout;
    }
    if (facts.reason == TransferReason::WaitTimedOut) {
        // A reply is given up only after several waits that brought nothing.
        facts.waitedMs = !facts.writing && step.reads == StepRead::Reply ? kLibraryWaitMs * kEmptyReadsPerReply
                                                                          : kLibraryWaitMs;
    }
    facts.unrecordedInBlocking = blocking && facts.reason == TransferReason::None;
    // A mouse that answers no query before this update wrote anything may be
    // one that an earlier update left in its data phase, or a stuck one, or
    // one plugged in again under pipes that belonged to the device before.
    const bool query = failure.problem == Problem::NoVersion || failure.problem == Problem::WriteQueryFailed;
    const bool silent = IsTimeout(facts.reason) || facts.unrecordedInBlocking;
    if (facts.mouse == MouseAfter::Untouched && query && silent) {
        facts.mouse = MouseAfter::Unanswered;
    }
    return facts;
}
