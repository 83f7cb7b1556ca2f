// A failed step in plain words first, the library's message as its detail,
// and the error code machines read.
#pragma once

#include <string>

#include "programs/core/Outcome.h"
#include "programs/core/Procedure.h"

struct FailureWords {
    ErrorCode code = ErrorCode::TransferFailed;
    std::string words;   // what happened, "the mouse did not answer within 2 s"
    std::string detail;  // "library message: ..." or why there is none; may be empty
};

FailureWords DescribeFailure(const StepFailure& failure, bool blocking);

// The system error code in a library message "<operation> failed with error
// <code>: <text>", or -1.
long LibraryErrorCode(const std::string& message);
