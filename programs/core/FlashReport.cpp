#include "programs/core/FlashReport.h"

LoadedImage LoadFirmwareImage(const QuorvelApi& api, const std::string& path, ErrorCode setupError,
                              const std::string& setupMessage)
{
    LoadedImage loaded;
    ImageCheck check;
    if (setupError != ErrorCode::None) {
        loaded.error = setupError;
        loaded.problem = ImageProblem::Setup;
        loaded.detail = setupMessage;
        return loaded;
    }
    if (!path.empty()) {
        check = ReadImageFile(path);
    } else {
        ExportResult exported = ExportEmbeddedImage(api);
        if (!exported.ok) {
            loaded.error = ErrorCode::IoError;
            loaded.problem = ImageProblem::EmbeddedUnreadable;
            loaded.exported = std::move(exported);
            return loaded;
        }
        check = CheckImage("embedded image", std::move(exported.bytes));
    }
    if (!check.ok) {
        loaded.error = check.unreadable ? ErrorCode::IoError : ErrorCode::ImageRefused;
        loaded.problem = check.unreadable ? ImageProblem::Unreadable : ImageProblem::Refused;
        loaded.fault = check.fault;
        return loaded;
    }
    loaded.image = std::move(check.image);
    return loaded;
}

unsigned ChunksOf(const FirmwareImage& image)
{
    return static_cast<unsigned>((image.bytes.size() + kWriteUnit - 1) / kWriteUnit);
}

namespace {

ErrorCode ErrorOf(const UpdateResult& result, const FailureFacts& facts)
{
    switch (result.outcome) {
    case UpdateOutcome::Updated:
    case UpdateOutcome::DryRun: return ErrorCode::None;
    case UpdateOutcome::Unverified: return ErrorCode::Unverified;
    case UpdateOutcome::SameVersion: return ErrorCode::SameVersion;
    case UpdateOutcome::OlderVersion: return ErrorCode::OlderVersion;
    case UpdateOutcome::Interrupted: return ErrorCode::Interrupted;
    case UpdateOutcome::Failed: break;
    }
    return facts.code;
}

}  // namespace

FlashReport ReportFlash(const FlashRequest& request, const LoadedImage& loaded, const UpdateResult& result)
{
    FlashReport report;
    const FirmwareImage& image = loaded.image;
    report.outcome = result.outcome;
    report.imageProblem = loaded.problem;
    report.imageDetail = loaded.detail;
    report.library = loaded.library;
    report.imageFault = loaded.fault;
    report.exported = loaded.exported;
    report.imagePath = request.path;
    report.imageName = image.name;
    report.imageVersion = image.version;
    report.imageBytes = image.bytes.size();
    report.chunks = ChunksOf(image);
    report.bytesSent = result.bytesSent;
    report.blocking = request.blocking;
    report.dryRun = request.dryRun;
    report.simulated = request.simulated;
    report.devices = result.devices;
    report.oldVersion = result.oldVersion > 0 ? VersionAsShown(result.oldVersion, image.version) : "";
    report.newVersion = result.newVersion > 0 ? VersionAsShown(result.newVersion, image.version) : "";
    report.stepped = loaded.error == ErrorCode::None &&
                     (result.outcome == UpdateOutcome::Failed || result.outcome == UpdateOutcome::Interrupted);
    if (report.stepped) {
        report.failure = result.failure;
        report.facts = ClassifyFailure(result.failure, request.blocking);
    }
    report.error = loaded.error != ErrorCode::None ? loaded.error : ErrorOf(result, report.facts);
    return report;
}

JsonLine FlashDocument(const FlashReport& report, const std::string& message, const std::string& state)
{
    const StepFailure& failure = report.failure;
    const bool loaded = report.imageProblem == ImageProblem::None;
    JsonLine json = JsonHead("flash", report.error, message);
    json.Add("verified", report.outcome == UpdateOutcome::Updated && report.error == ErrorCode::None);
    json.Add("dryRun", report.dryRun).Add("simulated", report.simulated);
    json.Add("mode", report.blocking ? "blocking" : "overlapped");
    json.AddOrNull("image", loaded ? report.imageName : report.imagePath);
    json.AddOrNull("imageVersion", report.imageVersion);
    if (loaded) {
        json.Add("bytes", static_cast<int64_t>(report.imageBytes)).Add("chunks", static_cast<int64_t>(report.chunks));
    } else {
        json.AddNull("bytes").AddNull("chunks");
    }
    report.devices >= 0 ? json.Add("devices", static_cast<int64_t>(report.devices)) : json.AddNull("devices");
    json.AddOrNull("oldVersion", report.oldVersion).AddOrNull("newVersion", report.newVersion);
    json.Add("bytesSent", static_cast<int64_t>(report.bytesSent));
    report.stepped ? json.Add("step", FactsOf(failure.step).key) : json.AddNull("step");
    report.stepped && failure.chunk ? json.Add("chunk", static_cast<int64_t>(failure.chunk)) : json.AddNull("chunk");
    json.AddOrNull("library", report.stepped ? failure.libraryMessage : "");
    json.AddOrNull("state", state);
    return json;
}
