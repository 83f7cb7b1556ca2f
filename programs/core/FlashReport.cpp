#include "programs/core/FlashReport.h"

#include "programs/core/FailureWords.h"

namespace {

std::string WhereItStopped(const StepFailure& failure, unsigned chunks)
{
    std::string text = "step " + std::to_string(StepNumber(failure.step)) + ", " + StepDescription(failure.step);
    if (failure.chunk) {
        text += " " + std::to_string(failure.chunk) + " of " + std::to_string(chunks);
    }
    return text;
}

}  // namespace

LoadedImage LoadFirmwareImage(const QuorvelApi& api, const std::string& path, ErrorCode setupError,
                      const std::string& setupMessage)
{
    LoadedImage loaded;
    ImageCheck check;
    if (setupError != ErrorCode::None) {
        loaded.error = setupError;
        loaded.problem = setupMessage;
        return loaded;
    }
    if (!path.empty()) {
        check = ReadImageFile(path);
    } else {
        const ExportResult exported = ExportEmbeddedImage(api);
        if (!exported.ok) {
            loaded.error = ErrorCode::IoError;
            loaded.problem = "cannot read the embedded image: " + exported.problem;
            return loaded;
        }
        check = CheckImage("embedded image", exported.bytes);
    }
    if (!check.ok) {
        loaded.error = check.unreadable ? ErrorCode::IoError : ErrorCode::ImageRefused;
        loaded.problem = check.error;
        return loaded;
    }
    loaded.image = std::move(check.image);
    return loaded;
}

unsigned ChunksOf(const FirmwareImage& image)
{
    return static_cast<unsigned>((image.bytes.size() + kWriteUnit - 1) / kWriteUnit);
}

FlashReport ReportFlash(const FlashRequest& request, const LoadedImage& loaded, const UpdateResult& result)
{
    FlashReport report;
    const FirmwareImage& image = loaded.image;
    const unsigned chunks = ChunksOf(image);
    const std::string& oldVersion = report.oldVersion =
        result.oldVersion > 0 ? VersionAsShown(result.oldVersion, image.version) : "";
    const std::string& newVersion = report.newVersion =
        result.newVersion > 0 ? VersionAsShown(result.newVersion, image.version) : "";
    const StepFailure& failure = result.failure;
    const bool stepped = report.stepped =
        loaded.error == ErrorCode::None &&
        (result.outcome == UpdateOutcome::Failed || result.outcome == UpdateOutcome::Interrupted);
    if (stepped) {
        report.where = WhereItStopped(failure, chunks);
    }
    ErrorCode& error = report.error = loaded.error;
    std::string& message = report.message;
    if (error == ErrorCode::ImageRefused) {
        message = "image refused, nothing was sent to the mouse: " + loaded.problem;
    } else if (error != ErrorCode::None) {
        message = loaded.problem;
    } else {
        switch (result.outcome) {
        case UpdateOutcome::Updated:
            message = "firmware updated: version " + oldVersion + " -> " + newVersion;
            break;
        case UpdateOutcome::DryRun:
            message = "dry run: the mouse runs version " + oldVersion + " and takes firmware writes; flash would "
                      "write version " + image.version + " (" + std::to_string(image.bytes.size()) + " bytes in " +
                      std::to_string(chunks) + " chunks). Nothing was initialised or written.";
            break;
        case UpdateOutcome::Unverified:
            error = ErrorCode::Unverified;
            message = "every chunk and the update were acknowledged, but the mouse ran version " + oldVersion +
                      " already: that it reports " + newVersion + " now cannot confirm the commit";
            break;
        case UpdateOutcome::SameVersion:
            error = ErrorCode::SameVersion;
            message = "image refused, nothing was written: the mouse already runs " + oldVersion +
                      "; --allow-reinstall to write it anyway";
            break;
        case UpdateOutcome::OlderVersion:
            error = ErrorCode::OlderVersion;
            message = "image refused, nothing was written: version " + image.version +
                      " is older than the mouse's " + oldVersion + "; --allow-older to write it anyway";
            break;
        case UpdateOutcome::Interrupted:
            error = ErrorCode::Interrupted;
            message = "interrupted before " + report.where + " (" + std::to_string(result.bytesSent) + " of " +
                      std::to_string(image.bytes.size()) + " bytes sent and acknowledged)";
            report.state = DeviceStateAdvice(failure, oldVersion, image.version);
            break;
        case UpdateOutcome::Failed: {
            const FailureWords words = DescribeFailure(failure, request.blocking);
            error = words.code;
            message = "update failed at " + report.where + ": " + words.words;
            report.detail = words.detail;
            report.state = DeviceStateAdvice(failure, oldVersion, image.version);
            break;
        }
        }
    }

    JsonLine& json = report.json = JsonHead("flash", error, message);
    json.Add("verified", result.outcome == UpdateOutcome::Updated && error == ErrorCode::None);
    json.Add("dryRun", request.dryRun).Add("simulated", request.simulated);
    json.Add("mode", request.blocking ? "blocking" : "overlapped");
    json.AddOrNull("image", loaded.error == ErrorCode::None ? image.name : request.path);
    json.AddOrNull("imageVersion", image.version);
    if (loaded.error == ErrorCode::None) {
        json.Add("bytes", static_cast<int64_t>(image.bytes.size())).Add("chunks", static_cast<int64_t>(chunks));
    } else {
        json.AddNull("bytes").AddNull("chunks");
    }
    result.devices >= 0 ? json.Add("devices", static_cast<int64_t>(result.devices)) : json.AddNull("devices");
    json.AddOrNull("oldVersion", oldVersion).AddOrNull("newVersion", newVersion);
    json.Add("bytesSent", static_cast<int64_t>(result.bytesSent));
    stepped ? json.Add("step", StepKey(failure.step)) : json.AddNull("step");
    stepped && failure.chunk ? json.Add("chunk", static_cast<int64_t>(failure.chunk)) : json.AddNull("chunk");
    json.AddOrNull("library", stepped ? failure.libraryMessage : "");
    json.AddOrNull("state", report.state);
    return report;
}
