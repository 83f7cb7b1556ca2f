// The window's words (programs/quorvel-updater/Texts.cpp), built on the
// procedure's results as the worker hands them over: what each state says,
// and that only a verified update is ever called one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/quorvel-updater/Texts.h"

namespace {

FirmwareImage Image(const std::string& version)
{
    FirmwareImage image;
    image.name = "embedded image";
    image.version = version;
    image.versionNumber = VersionNumber(version);
    image.bytes.assign(260580, 0x5A);
    return image;
}

FinishedUpdate Finished(UpdateOutcome outcome, UpdateStep step = UpdateStep::Connect, unsigned chunk = 0,
                        FailureCause cause = FailureCause::Transfer, const std::string& library = "")
{
    LoadedImage loaded;
    loaded.image = Image("1.06");
    FinishedUpdate finished;
    UpdateResult& result = finished.result;
    result.outcome = outcome;
    result.ok = outcome == UpdateOutcome::Updated;
    result.oldVersion = outcome == UpdateOutcome::Unverified || outcome == UpdateOutcome::SameVersion ? 1.06 : 1.05;
    result.newVersion = outcome == UpdateOutcome::Updated || outcome == UpdateOutcome::Unverified ? 1.06 : 0.0;
    result.chunks = 85;
    result.devices = 1;
    result.failure.step = step;
    result.failure.chunk = chunk;
    result.failure.cause = cause;
    result.failure.problem = "the mouse answered 2 to the initialisation, not 1 (ready)";
    result.failure.libraryMessage = library;
    result.bytesSent = chunk > 1 ? (chunk - 1) * 3072 : 0;
    finished.report = ReportFlash(FlashRequest{}, loaded, result);
    return finished;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(WindowTexts, TheMouseInEachStateTheSearchEndsIn)
{
    struct Case {
        ErrorCode error;
        std::string problem, advice;
        std::vector<std::string> said;
        std::vector<std::string> neverSaid;
    };
    const std::vector<Case> cases = {
        {ErrorCode::None, "", "", {"Firmware version 1.05. The mouse takes firmware updates."}, {"Retry"}},
        {ErrorCode::NoMouse, "no mouse in update mode is connected",
         "an administrator installs it with `pnputil /add-driver bulknelta32.inf /install` in the folder",
         {"No mouse in update mode was found.", "press Retry", "pnputil /add-driver bulknelta32.inf /install"},
         {"`"}},
        {ErrorCode::SeveralMice, "2 mice in update mode: connect only the one to update", "",
         {"2 mice in update mode", "then press Retry"}, {"takes firmware updates"}},
        {ErrorCode::Refused, "the mouse does not take firmware writes", "",
         {"does not take firmware updates now", "press Retry"}, {"The mouse takes"}},
        {ErrorCode::LibraryMissing, "cannot load C:\\Q\\Quorvel.dll: The specified module could not be found", "",
         {"The updater is incomplete: cannot load C:\\Q\\Quorvel.dll", "Install it again."}, {"Firmware version"}},
        {ErrorCode::Timeout, "the mouse did not answer within 2 s", "",
         {"could not be read: the mouse did not answer within 2 s.", "Press Retry"}, {"takes firmware updates"}},
    };
    for (const Case& c : cases) {
        SearchResult found;
        found.error = c.error;
        found.problem = c.problem;
        found.advice = c.advice;
        found.info.ok = c.error == ErrorCode::None || c.error == ErrorCode::Refused;
        found.info.version = 1.05;
        found.info.devices = c.error == ErrorCode::SeveralMice ? 2 : 1;
        const std::string text = MouseText(found);
        for (const std::string& part : c.said) {
            EXPECT_TRUE(Has(text, part)) << ErrorKey(c.error) << ": " << text << "\nlacks: " << part;
        }
        for (const std::string& part : c.neverSaid) {
            EXPECT_FALSE(Has(text, part)) << ErrorKey(c.error) << ": " << text << "\nsays: " << part;
        }
    }
}

TEST(WindowTexts, TheImageGoodOrRefusedWithItsReason)
{
    LoadedImage good;
    good.image = Image("1.06");
    EXPECT_EQ(ImageText(good, ""), "Embedded image: version 1.06, 260580 bytes in 85 chunks. A good image.");
    EXPECT_EQ(ImageText(good, "new.s19"), "new.s19: version 1.06, 260580 bytes in 85 chunks. A good image.");
    LoadedImage refused;
    refused.error = ErrorCode::ImageRefused;
    refused.problem = "bad.s19:2: not an S-record";
    EXPECT_EQ(ImageText(refused, "bad.s19"), "bad.s19 was refused: bad.s19:2: not an S-record. Choose another file.");
}

TEST(WindowTexts, ConfirmationIsAskedForTheSameAndAnOlderVersionOnly)
{
    const std::string same = ConfirmationText("1.06", Image("1.06"));
    EXPECT_TRUE(Has(same, "already runs version 1.06")) << same;
    EXPECT_TRUE(Has(same, "cannot be proven")) << same;
    const std::string older = ConfirmationText("1.07", Image("1.06"));
    EXPECT_TRUE(Has(older, "Version 1.06 is older than the mouse's 1.07")) << older;
    EXPECT_EQ(ConfirmationText("1.05", Image("1.06")), "");
}

TEST(WindowTexts, OnlyAVerifiedUpdateIsCalledOne)
{
    EXPECT_EQ(EndText(Finished(UpdateOutcome::Updated)), "Firmware updated: 1.05 \u2192 1.06");
    for (const UpdateOutcome outcome : {UpdateOutcome::Unverified, UpdateOutcome::SameVersion,
                                        UpdateOutcome::OlderVersion, UpdateOutcome::Failed,
                                        UpdateOutcome::Interrupted}) {
        const std::string text = EndText(Finished(outcome, UpdateStep::ReadUpdateAck));
        EXPECT_FALSE(Has(text, "Firmware updated")) << static_cast<int>(outcome) << ": " << text;
        EXPECT_FALSE(Has(text, "--allow")) << "the console's options have no place in the window: " << text;
        EXPECT_FALSE(Has(text, "`")) << "nor its quoting: " << text;
    }
    const std::string unverified = EndText(Finished(UpdateOutcome::Unverified));
    EXPECT_TRUE(Has(unverified, "cannot be proven")) << unverified;
}

TEST(WindowTexts, AFailureSaysTheStepTheMouseStateAndHasTheLibraryMessageBehindDetails)
{
    const FinishedUpdate refused =
        Finished(UpdateOutcome::Failed, UpdateStep::Initialise, 0, FailureCause::Refused);
    const std::string text = EndText(refused);
    EXPECT_TRUE(Has(text, "The update failed at step 4, initialising the update: the mouse answered 2")) << text;
    EXPECT_TRUE(Has(text, "keeps its old firmware (version 1.05)")) << text;
    EXPECT_EQ(DetailsText(refused), "The library recorded no message for this failure.");

    const std::string message = "WritePipe failed with error 996: Overlapped I/O event is not in a signaled state.";
    const FinishedUpdate stalled = Finished(UpdateOutcome::Failed, UpdateStep::WriteChunk, 3, FailureCause::Transfer, message);
    EXPECT_TRUE(Has(EndText(stalled), "writing chunk 3 of 85: the mouse did not take the data within 2 s"))
        << EndText(stalled);
    EXPECT_EQ(DetailsText(stalled), "Library message: " + message);
    EXPECT_EQ(stalled.report.error, ErrorCode::Timeout);
}

TEST(WindowTexts, AStopSaysWhereAndThatNothingWasCommitted)
{
    const FinishedUpdate stopped = Finished(UpdateOutcome::Interrupted, UpdateStep::WriteChunk, 12);
    const std::string text = EndText(stopped);
    EXPECT_TRUE(Has(text, "Stopped before step 6, writing chunk 12 of 85.")) << text;
    EXPECT_TRUE(Has(text, "keeps its old firmware")) << text;
    EXPECT_EQ(ExitStatusOf(stopped.report.error), kExitInterrupted);
}

TEST(WindowTexts, ProgressInBytesAndChunks)
{
    EXPECT_EQ(ProgressText(9216, 260580, 3, 85), "9216 of 260580 bytes, chunk 3 of 85");
    EXPECT_EQ(StepText(UpdateStep::Initialise), "Step 4 of 8: initialising the update.");
}

}  // namespace
