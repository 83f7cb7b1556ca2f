#include "programs/core/FlashReport.h"
#include "programs/quorvel-update/Host.h"
#include "programs/quorvel-update/MouseIdentity.h"
#include "programs/quorvel-update/Progress.h"
#include "programs/quorvel-update/Tool.h"
#include "programs/quorvel-update/Words.h"

int RunFlash(const ToolRun& run)
{
    const CommandLine& line = run.line;
    const LoadedImage loaded = LoadFirmwareImage(run.api, line.path, run.setupError, run.setupMessage);
    const FirmwareImage& image = loaded.image;
    const unsigned chunks = ChunksOf(image);

    UpdateResult result;
    ProgressReporter reporter(run.io.Stderr(), !line.verbose);
    MouseIdentity identity;
    if (loaded.error == ErrorCode::None) {
        // Before the update: a mouse that commits may come back as another device.
        identity = IdentifyMouse(run.simulated);
        run.Note((line.path.empty() ? "" : "image ") + ImageNameText(line.path) + ": version " + image.version +
                 ", " + std::to_string(image.bytes.size()) + " bytes, " + std::to_string(chunks) + " chunks");
        if (run.io.catchInterrupt) {
            run.io.catchInterrupt();
        }
        // What a stop does depends on the step: the notice, said once the
        // run sees the stop between two library calls, and what a second
        // one finds, kept for the handler at each step and chunk (the
        // terminal's width may change).
        const MessageSink sink = run.io.Stderr();
        UpdateStep current = UpdateStep::Connect;
        bool noticed = false;
        auto stopAsked = [&] {
            const bool asked = run.io.interrupted && run.io.interrupted();
            if (asked && !noticed) {
                noticed = true;
                reporter.Finish();
                run.Note(StopNoticeText(run.io.interruptCause ? run.io.interruptCause() : StopCause::None,
                                        FactsOf(current).phase));
            }
            return asked;
        };
        auto keepSecondStop = [&] {
            if (run.io.keepSecondStop) {
                const std::string text = EndedAtOnceText(current);
                // The bar's line ends first; the terminal's echo of ^C stands after the bar.
                run.io.keepSecondStop(FactsOf(current).committing,
                                      text.empty() ? text
                                                   : (reporter.HoldsTheLine() ? "\n" : "") +
                                                         MessageLines(sink, "quorvel-update: ", text));
            }
        };
        UpdateOptions options;
        options.blocking = line.blocking;
        options.allowReinstall = line.allowReinstall;
        options.allowOlder = line.allowOlder;
        options.dryRun = line.dryRun;
        options.stopRequested = stopAsked;
        options.onStep = [&](UpdateStep step) {
            current = step;
            if (step == UpdateStep::Initialise) {
                reporter.Finish();
                run.Note("writing the firmware: do not unplug the mouse or close the program until the update ends");
            }
            if (!line.quiet) {
                reporter.Step(step, chunks, image.bytes.size());
            }
            keepSecondStop();
            // No stop point follows a committing step, so the procedure asks
            // no more: this is where a stop is seen.
            if (FactsOf(step).committing) {
                stopAsked();
            }
        };
        options.onChunk = [&](const UpdateProgress& progress) {
            if (!line.quiet) {
                reporter.Chunk(progress);
            }
            keepSecondStop();
        };
        keepSecondStop();
        result = RunUpdate(run.api, image, options);
        reporter.Finish();
    }

    const FlashReport report =
        ReportFlash(FlashRequest{line.path, line.blocking, line.dryRun, run.simulated}, loaded, result);
    const StepFailure& failure = result.failure;
    const std::string message = FlashSaidText(report);
    const std::string state = FlashStateText(report);
    const std::string& oldVersion = report.oldVersion;
    const std::string& newVersion = report.newVersion;
    const bool stepped = report.stepped;

    const bool done = result.outcome == UpdateOutcome::Updated || result.outcome == UpdateOutcome::DryRun;
    if (loaded.error == ErrorCode::None && done) {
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
        if (const std::string detail = stepped ? DetailText(failure, report.facts) : ""; !detail.empty()) {
            run.Error(detail);
        }
        if (stepped && result.outcome == UpdateOutcome::Failed && !oldVersion.empty()) {
            run.Error("firmware version before: " + (oldVersion.empty() ? std::string("unknown") : oldVersion) +
                      ", after: " + (newVersion.empty() ? std::string("unknown") : newVersion));
        }
        if (!state.empty()) {
            run.Error(state);
        }
        const FailureCause cause = CauseOf(failure.problem);
        const bool notReached = cause == FailureCause::NoMouse || cause == FailureCause::ConnectFailed;
        // A state for a mouse not reached says already to plug it in, in update mode.
        const std::string advice = notReached && stepped && !run.simulated ? NoMouseAdvice(!state.empty()) : "";
        if (!advice.empty()) {
            run.Error(advice);
        }
    }

    JsonLine json = FlashJson(report);
    AddMouseIdentity(&json, identity);
    run.Json(json);
    return ExitStatusOf(report.error);
}
