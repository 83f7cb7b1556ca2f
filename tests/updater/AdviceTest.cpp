// The same failure gets the same advice from every front end: the console
// tool's words, the window's English and the update library's identifier,
// wherever an update or a reading of the mouse ends; and every report of an
// update logs the same sentence.
#include <gtest/gtest.h>

#include <string>

#include "include/quorvel-update.h"
#include "programs/quorvel-update/DefectWords.h"
#include "programs/quorvel-update/Words.h"
#include "programs/quorvel-updater/Texts.h"
#include "programs/update-library/Outcomes.h"
#include "tests/updater/UpdaterTestSupport.h"

namespace {

// What each front end's words tell the person to do, told apart by a phrase
// of each; the first one a text holds names it.
struct Phrases {
    QvUpdateAdvice advice;
    const char* console;
    const char* window;
};
const Phrases kUpdatePhrases[] = {
    {QvUpdateAdviceUnplugOtherMice, "unplug the other mice", "Unplug the other mice"},
    {QvUpdateAdviceCheckImage, "the image may not suit this mouse", "the image may not suit this mouse"},
    {QvUpdateAdviceReplugAndReadVersion, "run 'quorvel-update info' to see which",
     "the updater then shows the version"},
    {QvUpdateAdviceReplug, "unplug it, plug it in again in update mode, then run the update again",
     "unplug it and plug it in again in update mode. The updater finds it again."},
    {QvUpdateAdvicePlugInAgain, "plug it in again in update mode, then run the update again",
     "Plug it in again in update mode: the updater finds it again."},
    {QvUpdateAdviceCheckMouse, "check that it is plugged in and in update mode",
     "Check that it is plugged in and in update mode"},
    {QvUpdateAdviceRunAgain, "run the update again", "Press Update to update it"},
};
// A mouse that could not be read: where the window offers Retry, the console
// adds nothing to its failure.
const Phrases kReadPhrases[] = {
    {QvUpdateAdviceReplug, "unplug it, plug it in again in update mode, then run the command again",
     "unplug it and plug it in again in update mode. The updater finds it again."},
    {QvUpdateAdvicePlugInAgain, "plug it in again in update mode, then run the command again",
     "Plug it in again in update mode: the updater finds it again."},
    {QvUpdateAdviceNone, "", "Press Retry to try again."},
};

template <size_t N>
QvUpdateAdvice Heard(const Phrases (&phrases)[N], const char* Phrases::*said, const std::string& text)
{
    for (const Phrases& phrase : phrases) {
        if (text.find(phrase.*said) != std::string::npos) {
            return phrase.advice;
        }
    }
    return static_cast<QvUpdateAdvice>(-1);
}

// The library's messages for each transfer reason, none, and a code of no reason.
const char* const kMessages[] = {
    "",
    "ReadPipe failed with error 996: Overlapped I/O event is not in a signaled state.",
    "ReadPipe failed with error 121: The semaphore timeout period has expired.",
    "ReadPipe failed with error 1167: The device is not connected.",
    "WritePipe failed with error 6: The handle is invalid.",
    "ReadPipe failed with error 23: Data error (cyclic redundancy check).",
    "WritePipe failed with error 31: A device attached to the system is not functioning.",
    "ReadPipe failed with error 995: The I/O operation has been aborted.",
    "ReadPipe failed with error 2: The system cannot find the file specified.",
    "ReadPipe failed with error 5: Access is denied.",
    "ReadPipe failed with error 87: The parameter is incorrect.",
};

StepFailure Failure(UpdateStep step, Problem problem, const char* message)
{
    StepFailure failure;
    failure.step = step;
    failure.chunk = step == UpdateStep::WriteChunk || step == UpdateStep::ReadChunkAck ? 3 : 0;
    failure.problem = problem;
    failure.devices = problem == Problem::SeveralMice ? 2 : 0;
    failure.answer = problem == Problem::InitialisationRefused ? 2 : 0;
    failure.reportedVersion = problem == Problem::VersionMismatch ? 1.05 : 0.0;
    failure.libraryMessage = message;
    return failure;
}

FinishedUpdate Finished(const StepFailure& failure)
{
    LoadedImage loaded;
    loaded.image.name = "embedded image";
    loaded.image.version = "1.06";
    loaded.image.versionNumber = 1.06;
    loaded.image.bytes.assign(260580, 0x5A);
    FinishedUpdate finished;
    UpdateResult& result = finished.result;
    result.outcome = failure.problem == Problem::Interrupted ? UpdateOutcome::Interrupted : UpdateOutcome::Failed;
    result.oldVersion = 1.05;
    result.chunks = 85;
    result.devices = failure.problem == Problem::SeveralMice ? 2 : 1;
    result.failure = failure;
    finished.report = ReportFlash(FlashRequest{}, loaded, result);
    return finished;
}

std::string CaseName(const StepFailure& failure)
{
    return std::string(FactsOf(failure.step).key) + " " + ProblemKey(failure.problem) + " [" +
           failure.libraryMessage + "]";
}

// Every step with every problem, and with each library message where the
// problem is a failed transfer (the library records a message only for one).
std::vector<StepFailure> EveryFailure()
{
    std::vector<StepFailure> failures;
    for (int step = 0; step <= static_cast<int>(UpdateStep::CheckNewVersion); ++step) {
        for (int problem = 1; problem <= static_cast<int>(Problem::VersionMismatch); ++problem) {
            for (const char* message : kMessages) {
                const StepFailure failure =
                    Failure(static_cast<UpdateStep>(step), static_cast<Problem>(problem), message);
                if (!*message || CauseOf(failure.problem) == FailureCause::Transfer) {
                    failures.push_back(failure);
                }
            }
        }
    }
    return failures;
}

TEST(Advice, EveryFrontEndGivesTheSameAdviceWhereverAnUpdateEnds)
{
    for (const StepFailure& failure : EveryFailure()) {
        const FailureFacts facts = ClassifyFailure(failure, false);
        const QvUpdateAdvice library = AdviceOf(failure, facts);
        const std::string console = MouseStateText(failure, facts, "1.05", "1.06");
        const std::string window = EndText(Finished(failure));
        EXPECT_EQ(Heard(kUpdatePhrases, &Phrases::console, console), library) << CaseName(failure) << ": " << console;
        // The window updates only a mouse it has found: none found now means
        // it went away; one that may have committed needs its version read
        // once it is back, gone or not.
        const bool gone = failure.problem == Problem::NoMouse && library != QvUpdateAdviceReplugAndReadVersion;
        const QvUpdateAdvice expected = gone ? QvUpdateAdvicePlugInAgain : library;
        EXPECT_EQ(Heard(kUpdatePhrases, &Phrases::window, window), expected) << CaseName(failure) << ": " << window;
    }
}

TEST(Advice, BothProgramsGiveTheSameAdviceForAMouseThatCouldNotBeRead)
{
    const struct {
        UpdateStep step;
        Problem problem;
    } reads[] = {
        {UpdateStep::Connect, Problem::CountFailed},
        {UpdateStep::Connect, Problem::PipesNotOpened},
        {UpdateStep::ReadVersion, Problem::NoVersion},
        {UpdateStep::QueryWriteable, Problem::WriteQueryFailed},
    };
    for (const auto& read : reads) {
        for (const char* message : kMessages) {
            const StepFailure failure = Failure(read.step, read.problem, message);
            if (*message && CauseOf(failure.problem) != FailureCause::Transfer) {
                continue;
            }
            SearchResult found;
            found.facts = ClassifyFailure(failure, false);
            found.error = found.facts.code;
            found.info.version = read.step == UpdateStep::QueryWriteable ? 1.05 : 0.0;
            found.info.devices = 1;
            found.info.failure = failure;
            const std::string console = InfoAdviceText(failure, found.facts);
            const std::string window = MouseText(found);
            EXPECT_EQ(Heard(kReadPhrases, &Phrases::console, console), Heard(kReadPhrases, &Phrases::window, window))
                << CaseName(failure) << ":\n  console: " << console << "\n  window: " << window;
        }
    }
}

// The "message" of a document, as a log keeps it.
std::string MessageOf(const JsonLine& document)
{
    JsonObject json;
    EXPECT_TRUE(ParseFlatJson(document.Text(), &json)) << document.Text();
    return json["message"].text;
}

// An update that ended without a failed step, from `oldVersion` to
// `newVersion`; or, with an image that `loaded` refused, none at all.
FinishedUpdate Ended(UpdateOutcome outcome, double oldVersion, double newVersion, LoadedImage loaded = {})
{
    if (loaded.problem == ImageProblem::None) {
        loaded.image.name = "embedded image";
        loaded.image.version = "1.06";
        loaded.image.versionNumber = 1.06;
        loaded.image.bytes.assign(260580, 0x5A);
    }
    FinishedUpdate finished;
    finished.result.outcome = outcome;
    finished.result.ok = outcome == UpdateOutcome::Updated;
    finished.result.oldVersion = oldVersion;
    finished.result.newVersion = newVersion;
    finished.result.chunks = 85;
    finished.result.devices = 1;
    finished.report = ReportFlash(FlashRequest{}, loaded, finished.result);
    return finished;
}

// One sentence for the logs wherever an update ends: the console tool's
// document, the window's copied report and the update library's outcome carry
// the same "message", and it names no option of the tool.
TEST(Report, BothProgramsAndTheLibraryLogTheSameSentenceForEachEnd)
{
    std::vector<FinishedUpdate> ends;
    for (const StepFailure& failure : EveryFailure()) {
        ends.push_back(Finished(failure));
    }
    for (const auto& [outcome, newVersion] : {std::pair{UpdateOutcome::Updated, 1.06},
                                              {UpdateOutcome::Unverified, 1.06},
                                              {UpdateOutcome::SameVersion, 0.0},
                                              {UpdateOutcome::OlderVersion, 0.0}}) {
        ends.push_back(Ended(outcome, outcome == UpdateOutcome::Updated ? 1.05 : 1.06, newVersion));
    }
    LoadedImage refused;
    refused.error = ErrorCode::ImageRefused;
    refused.problem = ImageProblem::Refused;
    refused.fault.defect = ImageDefect::NoHeaderVersion;
    refused.fault.name = "/images/mouse.s19";
    refused.fault.line = 1;
    ends.push_back(Ended(UpdateOutcome::Failed, 0.0, 0.0, refused));
    LoadedImage unexported;
    unexported.error = ErrorCode::IoError;
    unexported.problem = ImageProblem::EmbeddedUnreadable;
    unexported.exported.defect = ExportDefect::LibraryFailed;
    ends.push_back(Ended(UpdateOutcome::Failed, 0.0, 0.0, unexported));

    for (const FinishedUpdate& end : ends) {
        const std::string console = MessageOf(FlashJson(end.report));
        SCOPED_TRACE(console);
        EXPECT_FALSE(console.empty());
        EXPECT_EQ(MessageOf(CopiedReport(end)), console);
        QvUpdateOutcome outcome;
        RecordReport(end.report, end.result, &outcome);
        EXPECT_EQ(outcome.message, console);
        EXPECT_EQ(console.find("--"), std::string::npos);
    }
}

// A library that could not be loaded: the console tool hands its load fault
// on as the setup's detail, the window keeps the load itself; both log it
// alike.
TEST(Report, ALibraryNotLoadedIsLoggedAlikeByBothPrograms)
{
    LibraryLoad load;
    load.defect = LoadDefect::NoExport;
    load.path = "Quorvel.dll";
    load.missing = "GetTheDevice";
    const LoadedImage console = LoadFirmwareImage(QuorvelApi{}, "", ErrorCode::LibraryMissing, LoadFaultText(load));
    LoadedImage window;
    window.error = ErrorCode::LibraryMissing;
    window.problem = ImageProblem::Setup;
    window.library = load;
    const std::string logged = MessageOf(FlashJson(Ended(UpdateOutcome::Failed, 0.0, 0.0, console).report));
    EXPECT_NE(logged.find("GetTheDevice"), std::string::npos) << logged;
    EXPECT_EQ(MessageOf(CopiedReport(Ended(UpdateOutcome::Failed, 0.0, 0.0, window))), logged);
}

}  // namespace
