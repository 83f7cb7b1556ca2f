// What a failed or stopped step comes to, for words and for machines: the
// error code, the transfer's reason and how long the library waited, and
// what the mouse is left holding.
#pragma once

#include "programs/core/Outcome.h"
#include "programs/core/StepFailure.h"
#include "programs/core/TransferReason.h"

struct FailureFacts {
    ErrorCode code = ErrorCode::TransferFailed;
    TransferReason reason = TransferReason::None;
    // The failed transfer was a write: a chunk, a command, or the block of a
    // query (whose WritePipe message says so).
    bool writing = false;
    // For a timeout: what the library waited in all before it gave up.
    unsigned waitedMs = 0;
    // A transfer failed in blocking mode, where the library records no message.
    bool unrecordedInBlocking = false;
    MouseAfter mouse = MouseAfter::Untouched;
};

FailureFacts ClassifyFailure(const StepFailure& failure, bool blocking);
