#include "programs/quorvel-update/Words.h"

namespace {

std::string ImageProblemText(const FlashReport& report)
{
    switch (report.imageProblem) {
    case ImageProblem::Refused:
        return "image refused, nothing was sent to the mouse: " + ImageFaultText(report.imageFault);
    case ImageProblem::EmbeddedUnreadable: return "cannot read the embedded image: " + ExportFaultText(report.exported);
    case ImageProblem::Unreadable: return ImageFaultText(report.imageFault);
    case ImageProblem::Setup:
    case ImageProblem::None: break;
    }
    return report.imageDetail;
}

std::string Message(const FlashReport& report)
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
    case UpdateOutcome::SameVersion:
        return "image refused, nothing was written: the mouse already runs " + oldVersion +
               "; --allow-reinstall to write it anyway";
    case UpdateOutcome::OlderVersion:
        return "image refused, nothing was written: version " + report.imageVersion + " is older than the mouse's " +
               oldVersion + "; --allow-older to write it anyway";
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

std::string State(const FlashReport& report)
{
    return report.stepped ? MouseStateText(report.failure, report.facts, report.oldVersion, report.imageVersion) : "";
}

}  // namespace

std::string ImageNameText(const std::string& path)
{
    return path.empty() ? "the embedded image" : path;
}

const FlashWords kConsoleFlashWords = {Message, State};
