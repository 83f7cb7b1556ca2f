// The C interface's outcome record, filled from what the update core
// reports: its identifiers as numbers, and the report's one English sentence.
#pragma once

#include "include/quorvel-update.h"
#include "programs/core/FlashReport.h"

// What the person at the mouse should do after a report.
QvUpdateAdvice AdviceOf(const FlashReport& report);
QvUpdateAdvice AdviceOf(const StepFailure& failure, const FailureFacts& facts);

// An outcome with nothing in it: no step, no numbers, no text.
void ClearOutcome(QvUpdateOutcome* outcome);
// Into a fixed buffer, cut at a character's start when too long.
void CopyText(char (&buffer)[QVUPDATE_TEXT_SIZE], const std::string& text);
void RecordReport(const FlashReport& report, const UpdateResult& result, QvUpdateOutcome* outcome);
void RecordStep(const StepFailure& failure, const FailureFacts& facts, QvUpdateOutcome* outcome);
