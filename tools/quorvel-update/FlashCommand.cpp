#include "tools/quorvel-update/FirmwareImage.h"
#include "tools/quorvel-update/JsonLine.h"
#include "tools/quorvel-update/Procedure.h"
#include "tools/quorvel-update/Progress.h"
#include "tools/quorvel-update/Tool.h"

namespace {

ImageCheck LoadImage(const CommandLine& line, const QuorvelApi& api)
{
    if (!line.path.empty()) {
        return ReadImageFile(line.path);
    }
    const ExportResult exported = ExportEmbeddedImage(api);
    if (!exported.ok) {
        ImageCheck check;
        check.error = "embedded image: " + exported.problem;
        return check;
    }
    return CheckImage("embedded image", exported.bytes);
}

std::string FailedStep(const StepFailure& failure, unsigned chunks)
{
    std::string text = "step " + std::to_string(StepNumber(failure.step)) + ", " +
                       StepDescription(failure.step);
    if (failure.chunk) {
        text += " " + std::to_string(failure.chunk) + " of " + std::to_string(chunks);
    }
    return text;
}

}  // namespace

int RunFlash(const CommandLine& line, const QuorvelApi& api, const ToolIo& io)
{
    JsonLine json;
    json.Add("command", "flash").Add("mode", line.blocking ? "blocking" : "overlapped");

    const ImageCheck check = LoadImage(line, api);
    if (!check.ok) {
        Say(io, "image refused, nothing was sent to the mouse: " + check.error);
        if (line.json) {
            PrintJson(io, json.Add("ok", false).Add("step", "check-image").Add("error", check.error).Text());
        }
        return kExitImageRefused;
    }
    const FirmwareImage& image = check.image;
    const unsigned chunks = static_cast<unsigned>((image.bytes.size() + kWriteUnit - 1) / kWriteUnit);
    json.Add("image", image.name).Add("imageVersion", image.version);
    json.Add("bytes", static_cast<int64_t>(image.bytes.size()));
    Say(io, "image " + image.name + ": version " + image.version + ", " +
                std::to_string(image.bytes.size()) + " bytes, " + std::to_string(chunks) + " chunks");

    ProgressReporter reporter(io.err, io.terminal);
    UpdateOptions options;
    options.blocking = line.blocking;
    options.onStep = [&](UpdateStep step) { reporter.Step(step, chunks, image.bytes.size()); };
    options.onChunk = [&](const UpdateProgress& progress) { reporter.Chunk(progress); };
    const UpdateResult result = RunUpdate(api, image, options);
    reporter.Finish();

    const std::string oldVersion = result.oldVersion > 0 ? VersionText(result.oldVersion) : "";
    const std::string newVersion = result.newVersion > 0 ? VersionText(result.newVersion) : "";
    oldVersion.empty() ? json.AddNull("oldVersion") : json.Add("oldVersion", oldVersion);
    newVersion.empty() ? json.AddNull("newVersion") : json.Add("newVersion", newVersion);
    json.Add("bytesSent", static_cast<int64_t>(result.bytesSent));

    if (result.ok) {
        if (line.json) {
            PrintJson(io, json.Add("ok", true).Text());
        } else {
            std::fprintf(io.out, "firmware updated: version %s -> %s (%zu bytes in %u chunks, %.1f s)\n",
                         oldVersion.c_str(), newVersion.c_str(), image.bytes.size(), chunks,
                         reporter.ElapsedSeconds());
        }
        return kExitSuccess;
    }
    const StepFailure& failure = result.failure;
    const std::string state = DeviceStateAdvice(failure, result.oldVersion, image.version);
    Say(io, "update failed at " + FailedStep(failure, chunks) + ": " + failure.problem);
    if (!failure.libraryMessage.empty()) {
        Say(io, "library message: " + failure.libraryMessage);
    }
    Say(io, "firmware version before: " + (oldVersion.empty() ? std::string("unknown") : oldVersion) +
                ", after: " + (newVersion.empty() ? std::string("unknown") : newVersion));
    Say(io, state);
    if (line.json) {
        json.Add("ok", false).Add("step", StepKey(failure.step));
        json.Add("stepNumber", static_cast<int64_t>(StepNumber(failure.step)));
        if (failure.chunk) {
            json.Add("chunk", static_cast<int64_t>(failure.chunk));
        }
        json.Add("error", failure.problem).Add("library", failure.libraryMessage).Add("state", state);
        PrintJson(io, json.Text());
    }
    return kExitFailed;
}
