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
#include "programs/quorvel-update/DefectWords.h"

// An image as the messages name it: "the embedded image" for an empty path.
std::string ImageNameText(const std::string& path);
// "writing chunk", as the step lines and the failures say it.
std::string StepDescription(UpdateStep step);
// "step 6, writing chunk 3 of 85".
std::string WhereText(const StepFailure& failure, unsigned chunks);
// Where a stop came: "during step 6, before chunk 21 of 85", "before step 7,
// sending the update command".
std::string StoppedWhereText(const StepFailure& failure, unsigned chunks);
// What went wrong: the transfer's reason where the library's message gives
// one, the procedure's problem otherwise. `imageVersion` as the image writes it.
std::string FailureText(const StepFailure& failure, const FailureFacts& facts, const std::string& imageVersion);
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
std::string StopNoticeText(StopCause cause, bool committing);
// The line a second stop writes as it ends the process during `step`: what
// the mouse then needs; empty at a step that commits, which nothing ends.
std::string EndedAtOnceText(UpdateStep step);

// The sentences of flash: on stderr or stdout, and in its JSON document.
extern const FlashWords kConsoleFlashWords;
