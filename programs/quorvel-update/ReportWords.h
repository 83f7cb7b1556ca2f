// The one English sentence of how a flash ended, for logs and scripts: the
// console tool prints it, both programs put it in their JSON document's
// "message" and the update library hands it to its hosts. It names no
// program's commands or controls; each front end adds its own advice.
#pragma once

#include <string>

#include "programs/core/FailureAdvice.h"
#include "programs/core/FailureFacts.h"
#include "programs/core/FlashReport.h"
#include "programs/core/StepFailure.h"
#include "programs/core/UpdateStep.h"
#include "programs/quorvel-update/DefectWords.h"

// "update failed at step 6, writing chunk 2 of 85: the mouse did not answer within 2 s".
std::string FlashMessageText(const FlashReport& report);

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
