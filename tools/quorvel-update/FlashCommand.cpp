/*
 * Runs the flash command from loading the image to the exit status. LoadImage picks and checks the
 * image, RunUpdate does the transfer while callbacks feed the progress display, and the outcome is
 * then turned into an error code, a message and advice. Those values feed both the text output and
 * the JSON report, so the two agree. A failed load skips the update but still passes through the
 * same reporting, which is why the later steps test loaded.error before they rely on the result.
 */
#include "tools/quorvel-update/FailureWords.h"
#include "tools/quorvel-update/FirmwareImage.h"
#include "tools/quorvel-update/Host.h"
#include "tools/quorvel-update/JsonLine.h"
#include "tools/quorvel-update/Procedure.h"
#include "tools/quorvel-update/Progress.h"
#include "tools/quorvel-update/Tool.h"

namespace {

// With error None the image is filled in; otherwise problem holds the reason and image keeps its
// default state.
struct LoadedImage {
    ErrorCode error = ErrorCode::None;
    std::string problem;
    FirmwareImage image;
};

// The image named, or the library's own; an unusable temporary folder is a
// failure of this machine, not of the image.
LoadedImage LoadImage(const ToolRun& run)
{
    LoadedImage loaded;
    ImageCheck check;
    // A failed setup is reported before any image is read or exported.
    if (run.setupError != ErrorCode::None) {
        loaded.error = run.setupError;
        loaded.problem = run.setupMessage;
        return loaded;
    }
    if (!run.line.path.empty()) {
        check = ReadImageFile(run.line.path);
    } else {
        const ExportResult exported = ExportEmbeddedImage(run.api);
        if (!exported.ok) {
            loaded.error = ErrorCode::IoError;
            loaded.problem = "cannot read the embedded image: " + exported.problem;
            return loaded;
        }
        check = CheckImage("embedded image", exported.bytes);
    }
    if (!check.ok) {
        // A file that cannot be read is an I/O error, while one that was read but fails the check
        // is a refused image. The difference carries through to the exit status.
        loaded.error = check.unreadable ? ErrorCode::IoError : ErrorCode::ImageRefused;
        loaded.problem = check.error;
        return loaded;
    }
    loaded.image = std::move(check.image);
    return loaded;
}

// A chunk of 0 means the step has no chunk to name. With chunk 3 of 12 the text ends in " 3 of 12"
// after the step's description.
std::string WhereItStopped(const StepFailure& failure, unsigned chunks)
{
    std::string text = "step " + std::to_string(StepNumber(failure.step)) + ", " + StepDescription(failure.step);
    if (failure.chunk) {
        text += " " + std::to_string(failure.chunk) + " of " + std::to_string(chunks);
    }
    return text;
}

}  // namespace

int RunFlash(const ToolRun& run)
{
    const CommandLine& line = run.line;
    const LoadedImage loaded = LoadImage(run);
    const FirmwareImage& image = loaded.image;
    // Rounds up so that a partial last chunk counts. If the unit were 64, 130 bytes would give
    // (130 + 63) / 64 = 3. An image that failed to load has no bytes and gives 0.
    const unsigned chunks = static_cast<unsigned>((image.bytes.size() + kWriteUnit - 1) / kWriteUnit);

    UpdateResult result;
    ProgressReporter reporter(run.io.err, run.io.terminal, run.io.columns);
    if (loaded.error == ErrorCode::None) {
        run.Note("image " + image.name + ": version " + image.version + ", " + std::to_string(image.bytes.size()) +
                 " bytes, " + std::to_string(chunks) + " chunks");
        // The handler is optional, and is set up once the image is loaded, just before the update
        // that can be stopped.
        if (run.io.catchInterrupt) {
            run.io.catchInterrupt(line.quiet);
        }
        UpdateOptions options;
        options.blocking = line.blocking;
        options.allowReinstall = line.allowReinstall;
        options.allowOlder = line.allowOlder;
        options.dryRun = line.dryRun;
        options.stopRequested = run.io.interrupted;
        // The callbacks capture locals by reference, so they are valid only while this function
        // runs; RunUpdate is called within the same block.
        options.onStep = [&](UpdateStep step) {
            if (step == UpdateStep::Initialise) {
                // The progress display is finished before the warning is printed, so the two do
                // not mix. The warning is passed to Note even when --quiet suppresses the steps.
                reporter.Finish();
                run.Note("writing the firmware: do not unplug the mouse or close the program until the update ends");
            }
            if (!line.quiet) {
                reporter.Step(step, chunks, image.bytes.size());
            }
        };
        options.onChunk = [&](const UpdateProgress& progress) {
            if (!line.quiet) {
                reporter.Chunk(progress);
            }
        };
        result = RunUpdate(run.api, image, options);
        reporter.Finish();
    }

    // A version of 0 or less means none was obtained, and becomes an empty string. The image's own
    // version is passed along for the way it is shown.
    const std::string oldVersion = result.oldVersion > 0 ? VersionAsShown(result.oldVersion, image.version) : "";
    const std::string newVersion = result.newVersion > 0 ? VersionAsShown(result.newVersion, image.version) : "";
    const StepFailure& failure = result.failure;
    // The failure record describes a real stop only for these two outcomes. The step, chunk and
    // library fields of the JSON depend on this guard.
    const bool stepped = loaded.error == ErrorCode::None &&
                         (result.outcome == UpdateOutcome::Failed || result.outcome == UpdateOutcome::Interrupted);
    ErrorCode error = loaded.error;
    std::string message;
    std::string state;
    std::string detail;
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
        // Treated as an error although the writes were acknowledged: with the same version before
        // and after, the version read back proves nothing.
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
            // The step or chunk named is the one that was not started, while the byte count covers
            // what was acknowledged before it.
            message = "interrupted before " + WhereItStopped(failure, chunks) + " (" +
                      std::to_string(result.bytesSent) + " of " + std::to_string(image.bytes.size()) +
                      " bytes sent and acknowledged)";
            state = DeviceStateAdvice(failure, oldVersion, image.version);
            break;
        case UpdateOutcome::Failed: {
            const FailureWords words = DescribeFailure(failure, line.blocking);
            error = words.code;
            message = "update failed at " + WhereItStopped(failure, chunks) + ": " + words.words;
            detail = words.detail;
            state = DeviceStateAdvice(failure, oldVersion, image.version);
            break;
        }
        }
    }

    // Unverified is left out on purpose of the outcomes that count as done, so its message goes
    // through the error branch.
    const bool done = result.outcome == UpdateOutcome::Updated || result.outcome == UpdateOutcome::DryRun;
    if (loaded.error == ErrorCode::None && done) {
        // The text result is held back for --json, to keep stdout to one document, and for
        // --quiet.
        if (!line.json && !line.quiet) {
            if (result.outcome == UpdateOutcome::Updated) {
                std::fprintf(run.io.out, "%s (%zu bytes in %u chunks, %.1f s)\n", message.c_str(), image.bytes.size(),
                             chunks, reporter.ElapsedSeconds());
            } else {
                std::fprintf(run.io.out, "%s\n", message.c_str());
            }
        }
    } else {
        run.Error(message);
        if (!detail.empty()) {
            run.Error(detail);
        }
        if (stepped && result.outcome == UpdateOutcome::Failed && !oldVersion.empty()) {
            run.Error("firmware version before: " + (oldVersion.empty() ? std::string("unknown") : oldVersion) +
                      ", after: " + (newVersion.empty() ? std::string("unknown") : newVersion));
        }
        if (!state.empty()) {
            run.Error(state);
        }
        const bool notReached = failure.cause == FailureCause::NoMouse || failure.cause == FailureCause::ConnectFailed;
        // Advice on finding a mouse is given just for a failed connection in a real run; with the
        // simulated mouse it would not apply.
        const std::string advice = notReached && stepped && !run.simulated ? NoMouseAdvice(line.blocking) : "";
        if (!advice.empty()) {
            run.Error(advice);
        }
    }

    JsonLine json = JsonHead("flash", error, message);
    // True just for a completed update. A dry run and an unverified write both report false.
    json.Add("verified", result.outcome == UpdateOutcome::Updated && error == ErrorCode::None);
    json.Add("dryRun", line.dryRun).Add("simulated", run.simulated);
    json.Add("mode", line.blocking ? "blocking" : "overlapped");
    // A failed load has no usable image name, so the path from the command line is given, which is
    // empty for the embedded image.
    json.AddOrNull("image", loaded.error == ErrorCode::None ? image.name : line.path);
    json.AddOrNull("imageVersion", image.version);
    if (loaded.error == ErrorCode::None) {
        json.Add("bytes", static_cast<int64_t>(image.bytes.size())).Add("chunks", static_cast<int64_t>(chunks));
    } else {
        json.AddNull("bytes").AddNull("chunks");
    }
    // A negative count means the number of mice is not known, which is reported as null and not as
    // 0.
    result.devices >= 0 ? json.Add("devices", static_cast<int64_t>(result.devices)) : json.AddNull("devices");
    json.AddOrNull("oldVersion", oldVersion).AddOrNull("newVersion", newVersion);
    json.Add("bytesSent", static_cast<int64_t>(result.bytesSent));
    stepped ? json.Add("step", StepKey(failure.step)) : json.AddNull("step");
    stepped && failure.chunk ? json.Add("chunk", static_cast<int64_t>(failure.chunk)) : json.AddNull("chunk");
    json.AddOrNull("library", stepped ? failure.libraryMessage : "");
    json.AddOrNull("state", state);
    run.Json(json);
    // The status comes from the same error code as the head of the JSON, so scripts see one
    // verdict in both.
    return ExitStatusOf(error);
}
