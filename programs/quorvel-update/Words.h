// The console tool's words for what the procedure reports: English, lower
// case after the "quorvel-update: " prefix, naming the tool's options.
#pragma once

#include <string>

#include "programs/core/FailureAdvice.h"
#include "programs/core/FailureFacts.h"
#include "programs/core/FlashReport.h"
#include "programs/core/StepFailure.h"
#include "programs/core/UpdateStep.h"
#include "programs/quorvel-update/Console.h"
#include "programs/quorvel-update/ReportWords.h"

// "library message: ...", or why there is none; may be empty.
std::string DetailText(const StepFailure& failure, const FailureFacts& facts);
// What the mouse now holds and what to do; versions as shown, empty when unknown.
std::string MouseStateText(const StepFailure& failure, const FailureFacts& facts, const std::string& oldVersion,
                           const std::string& imageVersion);
// "info failed at step 2, reading the firmware version: ..."
std::string InfoFailureText(const StepFailure& failure, const FailureFacts& facts);
// What to do about a mouse that info could not read, or empty.
std::string InfoAdviceText(const StepFailure& failure, const FailureFacts& facts);

// What a stop does from here, said once it is seen: the update stops before
// its next chunk, or, at a step that commits, goes on to the mouse's check.
std::string StopNoticeText(StopCause cause, UpdatePhase phase);
// The line a second stop writes as it ends the process during `step`: what
// the mouse then needs; empty at a step that commits, which nothing ends.
std::string EndedAtOnceText(UpdateStep step);

// What flash says on stderr or stdout: the report's one sentence, with the
// option that writes a refused version anyway.
std::string FlashSaidText(const FlashReport& report);
// The mouse's state after a flash, for stderr and the document's "state";
// empty when there is nothing to say.
std::string FlashStateText(const FlashReport& report);
// The document of `flash --json`, before the mouse's place is added.
JsonLine FlashJson(const FlashReport& report);
