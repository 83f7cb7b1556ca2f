#include "programs/quorvel-update/ReportWords.h"

#include <cstdio>

namespace {

std::string Of(unsigned part, unsigned whole)
{
    return std::to_string(part) + " of " + std::to_string(whole);
}

// "2 s", "1.5 s".
std::string Seconds(unsigned milliseconds)
{
    char text[32];
    if (milliseconds % 1000 == 0) {
        std::snprintf(text, sizeof text, "%u s", milliseconds / 1000);
    } else {
        std::snprintf(text, sizeof text, "%.1f s", milliseconds / 1000.0);
    }
    return text;
}

std::string ProblemText(const StepFailure& failure, const FailureAdvice& decided, const std::string& imageVersion)
{
    switch (decided.problem) {
    case Problem::None: break;
    case Problem::Interrupted: return "interrupted";
    case Problem::CountFailed: return "counting the devices failed";
    case Problem::NoMouse: return "no mouse in update mode is connected";
    case Problem::SeveralMice:
        return std::to_string(failure.devices) + " mice in update mode: connect only the one to update";
    case Problem::PipesNotOpened: return "the mouse was found but its pipes could not be opened";
    case Problem::NoVersion:
        return decided.readBack ? "the mouse reported no firmware version after the update"
                                : "the mouse reported no firmware version";
    case Problem::NotWriteable: return "the mouse does not take firmware writes";
    case Problem::WriteQueryFailed: return "the write query failed";
    case Problem::InitialisationFailed: return "the initialisation could not be sent or answered";
    case Problem::InitialisationRefused:
        return "the mouse answered " + std::to_string(failure.answer) + " to the initialisation, not 1 (ready)";
    case Problem::WriteInitFailed:
        return "sending the write initialisation failed (" + Of(failure.moved, failure.asked) + " bytes sent)";
    case Problem::ChunkShort: return "the mouse took only " + Of(failure.moved, failure.asked) + " bytes";
    case Problem::ChunkFailed: return "the write of " + std::to_string(failure.asked) + " bytes failed";
    case Problem::AckShort: return "the acknowledgement brought " + Of(failure.moved, failure.asked) + " bytes";
    case Problem::AckEmpty: return "the acknowledgement was an empty transfer";
    case Problem::AckUnread: return "the acknowledgement could not be read";
    case Problem::UpdateCommandFailed:
        return "sending the update command failed (" + Of(failure.moved, failure.asked) + " bytes sent)";
    case Problem::VersionMismatch:
        return "the mouse reports version " + VersionAsShown(failure.reportedVersion, imageVersion) +
               ", the image is version " + imageVersion;
    }
    return "?";
}

// The reason in the words of a mouse; empty where the problem says more.
std::string ReasonText(const FailureAdvice& decided, const FailureFacts& facts)
{
    const bool reading = !facts.writing;
    switch (decided.reason) {
    case TransferReason::WaitTimedOut:
        return (reading ? "the mouse did not answer within " : "the mouse did not take the data within ") +
               Seconds(facts.waitedMs);
    case TransferReason::DriverTimedOut:
        return reading ? "the mouse did not answer within the driver's time limit"
                       : "the mouse did not take the data within the driver's time limit";
    case TransferReason::Disconnected: return "the mouse was disconnected";
    case TransferReason::Damaged: return "the data was damaged on the way (CRC error)";
    case TransferReason::DeviceFailure: return "the mouse or its driver reported a failure";
    case TransferReason::Cancelled: return "the transfer was cancelled";
    case TransferReason::NoPipes: return "the mouse's pipes were not found (is its driver installed?)";
    case TransferReason::AccessDenied: return "access to the mouse was denied";
    case TransferReason::None:
    case TransferReason::Unknown: break;
    }
    return {};
}

}  // namespace

std::string StepDescription(UpdateStep step)
{
    switch (step) {
    case UpdateStep::Connect: return "connecting to the mouse";
    case UpdateStep::ReadVersion: return "reading the firmware version";
    case UpdateStep::QueryWriteable: return "asking whether the mouse takes firmware writes";
    case UpdateStep::Initialise: return "initialising the update";
    case UpdateStep::InitWrite: return "initialising the write";
    case UpdateStep::WriteChunk: return "writing chunk";
    case UpdateStep::ReadChunkAck: return "reading the acknowledgement of chunk";
    case UpdateStep::Update: return "sending the update command";
    case UpdateStep::ReadUpdateAck: return "reading the acknowledgement of the update";
    case UpdateStep::ReadNewVersion: return "reading the new firmware version";
    case UpdateStep::CheckNewVersion: return "checking the new firmware version";
    }
    return "?";
}

std::string WhereText(const StepFailure& failure, unsigned chunks)
{
    std::string text =
        "step " + std::to_string(FactsOf(failure.step).number) + ", " + StepDescription(failure.step);
    if (failure.chunk) {
        text += " " + Of(failure.chunk, chunks);
    }
    return text;
}

std::string StoppedWhereText(const StepFailure& failure, unsigned chunks)
{
    // Chunks after the first: the step is under way.
    if (failure.chunk > 1) {
        return "during step " + std::to_string(FactsOf(failure.step).number) + ", before chunk " +
               Of(failure.chunk, chunks);
    }
    return "before " + WhereText(failure, chunks);
}

std::string FailureText(const StepFailure& failure, const FailureFacts& facts, const std::string& imageVersion)
{
    const FailureAdvice decided = Decide(failure, facts);
    const std::string reason = ReasonText(decided, facts);
    return reason.empty() ? ProblemText(failure, decided, imageVersion) : reason;
}


std::string ImageNameText(const std::string& path)
{
    return path.empty() ? "the embedded image" : path;
}

namespace {

std::string ImageProblemText(const FlashReport& report)
{
    switch (report.imageProblem) {
    case ImageProblem::Refused:
        return "image refused, nothing was sent to the mouse: " + ImageFaultText(report.imageFault);
    case ImageProblem::EmbeddedUnreadable: return "cannot read the embedded image: " + ExportFaultText(report.exported);
    case ImageProblem::Unreadable: return ImageFaultText(report.imageFault);
    // A front end that could not load the library says so in the load's
    // defect; one that met another setup failure, in its detail.
    case ImageProblem::Setup:
        return report.imageDetail.empty() && report.library.defect != LoadDefect::None ? LoadFaultText(report.library)
                                                                                       : report.imageDetail;
    case ImageProblem::None: break;
    }
    return report.imageDetail;
}

}  // namespace

std::string FlashMessageText(const FlashReport& report)
{
    if (report.imageProblem != ImageProblem::None) {
        return ImageProblemText(report);
    }
    const std::string& oldVersion = report.oldVersion;
    const std::string& newVersion = report.newVersion;
    switch (report.outcome) {
    case UpdateOutcome::Updated: return "firmware updated: version " + oldVersion + " -> " + newVersion;
    case UpdateOutcome::DryRun:
        return "dry run: the mouse runs version " + oldVersion + " and takes firmware writes; flash would "
               "write version " + report.imageVersion + " (" + std::to_string(report.imageBytes) + " bytes in " +
               std::to_string(report.chunks) + " chunks). Nothing was initialised or written.";
    case UpdateOutcome::Unverified:
        return "every chunk and the update were acknowledged, but the mouse ran version " + oldVersion +
               " already: that it reports " + newVersion + " now cannot confirm the commit";
    case UpdateOutcome::SameVersion: return "image refused, nothing was written: the mouse already runs " + oldVersion;
    case UpdateOutcome::OlderVersion:
        return "image refused, nothing was written: version " + report.imageVersion + " is older than the mouse's " +
               oldVersion;
    case UpdateOutcome::Interrupted:
        return "interrupted " + StoppedWhereText(report.failure, report.chunks) + " (" +
               std::to_string(report.bytesSent) + " of " + std::to_string(report.imageBytes) +
               " bytes sent and acknowledged)";
    case UpdateOutcome::Failed:
        return "update failed at " + WhereText(report.failure, report.chunks) + ": " +
               FailureText(report.failure, report.facts, report.imageVersion);
    }
    return {};
}
