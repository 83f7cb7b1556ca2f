#include "programs/update-library/Outcomes.h"

#include <algorithm>
#include <cstring>

#include "programs/core/FailureAdvice.h"
#include "programs/quorvel-update/ReportWords.h"

namespace {

QvUpdateEnd EndOf(UpdateOutcome outcome)
{
    switch (outcome) {
    case UpdateOutcome::Updated: return QvUpdateEndUpdated;
    case UpdateOutcome::Unverified: return QvUpdateEndUnverified;
    case UpdateOutcome::DryRun: return QvUpdateEndDryRun;
    case UpdateOutcome::SameVersion: return QvUpdateEndSameVersion;
    case UpdateOutcome::OlderVersion: return QvUpdateEndOlderVersion;
    case UpdateOutcome::Interrupted: return QvUpdateEndStopped;
    case UpdateOutcome::Failed: break;
    }
    return QvUpdateEndFailed;
}

// Why the image was not had, in the console's English: what the core found
// wrong with it, or why the library's own could not be exported.
std::string ImageDetail(const FlashReport& report)
{
    switch (report.imageProblem) {
    case ImageProblem::Refused:
    case ImageProblem::Unreadable: return ImageFaultText(report.imageFault);
    case ImageProblem::EmbeddedUnreadable: return ExportFaultText(report.exported);
    case ImageProblem::Setup:
    case ImageProblem::None: break;
    }
    return report.imageDetail;
}

}  // namespace

QvUpdateAdvice AdviceOf(const StepFailure& failure, const FailureFacts& facts)
{
    switch (Decide(failure, facts).advice) {
    case Advice::RunAgain: return QvUpdateAdviceRunAgain;
    case Advice::CheckMouse: return QvUpdateAdviceCheckMouse;
    case Advice::Replug: return QvUpdateAdviceReplug;
    case Advice::PlugInAgain: return QvUpdateAdvicePlugInAgain;
    case Advice::ReplugAndReadVersion: return QvUpdateAdviceReplugAndReadVersion;
    case Advice::UnplugOtherMice: return QvUpdateAdviceUnplugOtherMice;
    case Advice::CheckImage: return QvUpdateAdviceCheckImage;
    case Advice::None: break;
    }
    return QvUpdateAdviceNone;
}

QvUpdateAdvice AdviceOf(const FlashReport& report)
{
    if (report.stepped) {
        return AdviceOf(report.failure, report.facts);
    }
    switch (report.error) {
    case ErrorCode::SameVersion: return QvUpdateAdviceAllowReinstall;
    case ErrorCode::OlderVersion: return QvUpdateAdviceAllowOlder;
    case ErrorCode::ImageRefused: return QvUpdateAdviceOtherImage;
    default: return QvUpdateAdviceNone;
    }
}

void ClearOutcome(QvUpdateOutcome* outcome)
{
    std::memset(outcome, 0, sizeof *outcome);
    outcome->end = QvUpdateEndNotRun;
    outcome->devices = -1;
}

void CopyText(char (&buffer)[QVUPDATE_TEXT_SIZE], const std::string& text)
{
    size_t length = std::min(text.size(), sizeof buffer - 1);
    // Back to the start of a UTF-8 sequence: never half a character.
    if (length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

void RecordStep(const StepFailure& failure, const FailureFacts& facts, QvUpdateOutcome* outcome)
{
    outcome->stepped = 1;
    outcome->step = static_cast<int>(failure.step);
    outcome->stepNumber = FactsOf(failure.step).number;
    outcome->chunk = failure.chunk;
    outcome->problem = static_cast<int>(failure.problem);
    outcome->reason = static_cast<int>(facts.reason);
    outcome->mouseState = static_cast<int>(facts.mouse);
    outcome->advice = AdviceOf(failure, facts);
    outcome->answer = failure.answer;
    outcome->moved = failure.moved;
    outcome->asked = failure.asked;
    outcome->reportedVersion = failure.reportedVersion;
    outcome->waitedMs = facts.waitedMs;
    outcome->writing = facts.writing;
    CopyText(outcome->detail, failure.libraryMessage);
}

void RecordReport(const FlashReport& report, const UpdateResult& result, QvUpdateOutcome* outcome)
{
    ClearOutcome(outcome);
    outcome->error = static_cast<int>(report.error);
    outcome->end = report.imageProblem == ImageProblem::None ? EndOf(report.outcome) : QvUpdateEndNotRun;
    outcome->verified = outcome->end == QvUpdateEndUpdated && report.error == ErrorCode::None;
    outcome->oldVersion = result.oldVersion;
    outcome->newVersion = result.newVersion;
    outcome->devices = result.devices;
    outcome->chunks = report.chunks;
    outcome->bytesSent = static_cast<unsigned>(result.bytesSent);
    outcome->imageBytes = static_cast<unsigned>(report.imageBytes);
    if (report.stepped) {
        RecordStep(report.failure, report.facts, outcome);
    } else {
        outcome->advice = AdviceOf(report);
        CopyText(outcome->detail, ImageDetail(report));
    }
    CopyText(outcome->message, FlashMessageText(report));
}
