// The update library through its C interface alone, over libquorvel.so on
// the simulated mouse that QUORVEL_BUS=sim gives a process, on the virtual
// clock (main sets both before any case). Each case runs in a process of its own (the library's connection
// lives as long as the process); a case that wants a fault names it before
// the first call reaches the bus.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "include/quorvel-update.h"

namespace {

std::string Name(QvUpdateKind kind, int value)
{
    const char* name = QvUpdateName(kind, value);
    return name ? name : "(none)";
}

// Identifiers compared by name, so that a failure says which it was.
#define EXPECT_ID(kind, actual, expected) EXPECT_EQ(Name(kind, actual), Name(kind, expected))

struct Seen {
    std::vector<QvUpdateProgress> progress;
    unsigned stopAfterChunk = 0;  // 0: never stop
    bool stopAtOnce = false;
};

void QVUPDATE_CALL OnProgress(const QvUpdateProgress* progress, void* context)
{
    static_cast<Seen*>(context)->progress.push_back(*progress);
}

int QVUPDATE_CALL OnStop(void* context)
{
    const Seen& seen = *static_cast<Seen*>(context);
    if (seen.stopAtOnce) {
        return 1;
    }
    for (const QvUpdateProgress& p : seen.progress) {
        if (p.step == QvUpdateStepReadChunkAck && seen.stopAfterChunk && p.chunk == seen.stopAfterChunk) {
            return 1;
        }
    }
    return 0;
}

class UpdateLibrary : public ::testing::Test {
protected:
    void TearDown() override { QvUpdateFreeImage(image); }

    void LoadFile(const std::string& path = QUORVEL_IMAGE_FILE)
    {
        ASSERT_EQ(QvUpdateLoadImageFile(path.c_str(), &image, &outcome), QvUpdateErrorNone) << outcome.message;
        ASSERT_NE(image, nullptr);
    }

    int Run(int blocking = 0)
    {
        QvUpdateOptions options{};
        options.blocking = blocking;
        options.progress = OnProgress;
        options.stop = OnStop;
        options.context = &seen;
        return QvUpdateRun(image, &options, &outcome);
    }

    QvUpdateImage* image = nullptr;
    QvUpdateOutcome outcome{};
    Seen seen;
};

class UpdateLibraryWholeUpdate : public UpdateLibrary, public ::testing::WithParamInterface<int> {};

TEST_P(UpdateLibraryWholeUpdate, CountsWritesEveryChunkAndReadsTheNewVersionBack)
{
    LoadFile();
    const unsigned chunks = QvUpdateImageChunks(image);
    const unsigned bytes = QvUpdateImageBytes(image);
    ASSERT_GT(chunks, 1u);

    ASSERT_EQ(Run(GetParam()), QvUpdateErrorNone) << outcome.message << " / " << outcome.detail;
    EXPECT_ID(QvUpdateKindEnd, outcome.end, QvUpdateEndUpdated);
    EXPECT_EQ(outcome.verified, 1);
    EXPECT_EQ(outcome.stepped, 0);
    EXPECT_EQ(outcome.devices, 1);
    EXPECT_EQ(outcome.oldVersion, 1.05);
    EXPECT_EQ(outcome.newVersion, QvUpdateImageVersionNumber(image));
    EXPECT_EQ(outcome.bytesSent, bytes);
    EXPECT_EQ(outcome.chunks, chunks);
    EXPECT_STREQ(outcome.message, ("firmware updated: version 1.05 -> " + std::string(QvUpdateImageVersion(image))).c_str());

    // Every step once, in order, and each chunk acknowledged in turn.
    std::vector<int> steps;
    unsigned acknowledged = 0;
    for (const QvUpdateProgress& p : seen.progress) {
        if (p.step == QvUpdateStepReadChunkAck) {
            EXPECT_EQ(p.chunk, ++acknowledged);
            EXPECT_EQ(p.bytesSent, std::min(bytes, p.chunk * 3072u));
        } else {
            steps.push_back(p.step);
        }
        EXPECT_EQ(p.totalBytes, bytes);
    }
    EXPECT_EQ(acknowledged, chunks);
    const std::vector<int> expected = {QvUpdateStepConnect,   QvUpdateStepReadVersion,   QvUpdateStepQueryWriteable,
                                       QvUpdateStepInitialise, QvUpdateStepInitWrite,     QvUpdateStepWriteChunk,
                                       QvUpdateStepUpdate,     QvUpdateStepReadUpdateAck, QvUpdateStepReadNewVersion,
                                       QvUpdateStepCheckNewVersion};
    EXPECT_EQ(steps, expected);

    // The mouse itself now reports the image's version.
    QvUpdateMouse mouse{};
    ASSERT_EQ(QvUpdateReadMouse(GetParam(), &mouse, &outcome), QvUpdateErrorNone) << outcome.message;
    EXPECT_EQ(mouse.version, QvUpdateImageVersionNumber(image));
}

INSTANTIATE_TEST_SUITE_P(, UpdateLibraryWholeUpdate, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Blocking" : "Overlapped"; });

TEST_F(UpdateLibrary, TheEmbeddedImageIsTheBuildsImageFile)
{
    ASSERT_EQ(QvUpdateLoadEmbeddedImage(&image, &outcome), QvUpdateErrorNone) << outcome.message;
    QvUpdateImage* file = nullptr;
    ASSERT_EQ(QvUpdateLoadImageFile(QUORVEL_IMAGE_FILE, &file, &outcome), QvUpdateErrorNone) << outcome.message;
    EXPECT_STREQ(QvUpdateImageVersion(image), QvUpdateImageVersion(file));
    EXPECT_EQ(QvUpdateImageBytes(image), QvUpdateImageBytes(file));
    EXPECT_EQ(QvUpdateImageCrc(image), QvUpdateImageCrc(file));
    QvUpdateFreeImage(file);

    ASSERT_EQ(Run(), QvUpdateErrorNone) << outcome.message;
    EXPECT_EQ(outcome.verified, 1);
}

// A refused file never gets as far as an image, and says why.
TEST_F(UpdateLibrary, ABadFileGivesNoImageAndItsVerdict)
{
    std::ifstream in(QUORVEL_IMAGE_FILE, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const size_t secondLineEnd = text.find('\n', text.find('\n') + 1);
    text[secondLineEnd - 1] = text[secondLineEnd - 1] == '0' ? '1' : '0';  // line 2's checksum

    ASSERT_EQ(QvUpdateCheckImage("bad.s19", text.data(), static_cast<unsigned>(text.size()), &image, &outcome),
              QvUpdateErrorImageRefused);
    EXPECT_EQ(image, nullptr);
    EXPECT_ID(QvUpdateKindEnd, outcome.end, QvUpdateEndNotRun);
    EXPECT_ID(QvUpdateKindAdvice, outcome.advice, QvUpdateAdviceOtherImage);
    EXPECT_EQ(std::string(outcome.detail).rfind("bad.s19:2: ", 0), 0u) << outcome.detail;
    EXPECT_NE(std::string(outcome.message).find(outcome.detail), std::string::npos) << outcome.message;

    ASSERT_EQ(QvUpdateLoadImageFile("/nonexistent/firmware.s19", &image, &outcome), QvUpdateErrorIoError);
    EXPECT_EQ(image, nullptr);
    EXPECT_NE(std::string(outcome.detail).find("/nonexistent/firmware.s19"), std::string::npos) << outcome.detail;

    // No image, no update: nothing reaches the bus.
    EXPECT_EQ(QvUpdateRun(nullptr, nullptr, &outcome), QvUpdateErrorBadArguments);
    EXPECT_EQ(outcome.devices, -1);
}

// A message that does not fit is cut at a character, never inside one.
TEST_F(UpdateLibrary, ALongVerdictIsCutAtACharacter)
{
    std::string twoByte;
    for (int i = 0; i < 300; ++i) {
        twoByte += "\xC3\xA9";  // U+00E9, two bytes each
    }
    ASSERT_EQ(QvUpdateCheckImage(twoByte.c_str(), "S9", 2, &image, &outcome), QvUpdateErrorImageRefused);
    const std::string detail = outcome.detail;
    ASSERT_LT(detail.size(), static_cast<size_t>(QVUPDATE_TEXT_SIZE));
    ASSERT_GT(detail.size(), 0u);
    EXPECT_EQ(detail.size() % 2, 0u) << "cut inside a character";
    EXPECT_EQ(detail, twoByte.substr(0, detail.size()));
}

// What each named fault comes to, as identifiers and numbers, in overlapped mode.
struct FaultCase {
    const char* fault;
    QvUpdateError error;
    QvUpdateStep step;
    unsigned chunk;
    QvUpdateProblem problem;
    QvUpdateReason reason;
    QvUpdateMouseState mouse;
    QvUpdateAdvice advice;
    const char* detail;  // how the library message starts, or "" for none
};

const FaultCase kFaults[] = {
    {"vanish", QvUpdateErrorTransferFailed, QvUpdateStepWriteChunk, 2, QvUpdateProblemChunkFailed,
     QvUpdateReasonDisconnected, QvUpdateMouseTakingData, QvUpdateAdvicePlugInAgain, "WritePipe failed with error 1167"},
    {"stall", QvUpdateErrorTimeout, QvUpdateStepWriteChunk, 2, QvUpdateProblemChunkFailed, QvUpdateReasonWaitTimedOut,
     QvUpdateMouseTakingData, QvUpdateAdviceReplug, "WritePipe failed"},
    {"corrupt-chunk", QvUpdateErrorVersionMismatch, QvUpdateStepCheckNewVersion, 0, QvUpdateProblemVersionMismatch,
     QvUpdateReasonNone, QvUpdateMouseKeptItsFirmware, QvUpdateAdviceCheckImage, ""},
    {"refuse-init", QvUpdateErrorRefused, QvUpdateStepInitialise, 0, QvUpdateProblemInitialisationRefused,
     QvUpdateReasonNone, QvUpdateMouseUntouched, QvUpdateAdviceCheckMouse, ""},
    {"no-version", QvUpdateErrorTimeout, QvUpdateStepReadVersion, 0, QvUpdateProblemNoVersion,
     QvUpdateReasonWaitTimedOut, QvUpdateMouseUnanswered, QvUpdateAdviceReplug, "ReadPipe failed"},
    {"duplicate-ack", QvUpdateErrorTransferFailed, QvUpdateStepReadNewVersion, 0, QvUpdateProblemNoVersion,
     QvUpdateReasonUnknown, QvUpdateMouseMayHaveCommitted, QvUpdateAdviceReplugAndReadVersion, "ReadPipe failed"},
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.fault;
}

class UpdateLibraryFault : public UpdateLibrary, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UpdateLibraryFault, EndsAtItsStepWithItsIdentifiersAndNeverClaimsSuccess)
{
    const FaultCase& c = GetParam();
    setenv("QUORVEL_SIM_FAULT", c.fault, 1);
    LoadFile();
    EXPECT_EQ(Run(), c.error) << outcome.message;
    EXPECT_ID(QvUpdateKindEnd, outcome.end, QvUpdateEndFailed);
    EXPECT_EQ(outcome.verified, 0);
    EXPECT_EQ(outcome.stepped, 1);
    EXPECT_ID(QvUpdateKindError, outcome.error, c.error);
    EXPECT_ID(QvUpdateKindStep, outcome.step, c.step);
    EXPECT_EQ(outcome.chunk, c.chunk);
    EXPECT_ID(QvUpdateKindProblem, outcome.problem, c.problem);
    EXPECT_ID(QvUpdateKindReason, outcome.reason, c.reason);
    EXPECT_ID(QvUpdateKindMouseState, outcome.mouseState, c.mouse);
    EXPECT_ID(QvUpdateKindAdvice, outcome.advice, c.advice);
    EXPECT_EQ(std::string(outcome.detail).rfind(c.detail, 0), 0u) << outcome.detail;
    if (!*c.detail) {
        EXPECT_STREQ(outcome.detail, "");
    }
    EXPECT_EQ(std::string(outcome.message).rfind("update failed at step ", 0), 0u) << outcome.message;
    if (c.reason == QvUpdateReasonWaitTimedOut) {
        EXPECT_GE(outcome.waitedMs, 2000u);
    }
    if (c.problem == QvUpdateProblemVersionMismatch) {
        EXPECT_EQ(outcome.reportedVersion, 1.05);
    }
}

INSTANTIATE_TEST_SUITE_P(, UpdateLibraryFault, ::testing::ValuesIn(kFaults), [](const auto& info) {
    std::string name = info.param.fault;
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name;
});

// A stop is honoured before the next chunk: what was acknowledged stays
// counted, and the mouse is left taking data.
TEST_F(UpdateLibrary, AStopBetweenChunksEndsBeforeTheNextOne)
{
    LoadFile();
    seen.stopAfterChunk = 2;
    EXPECT_EQ(Run(), QvUpdateErrorInterrupted) << outcome.message;
    EXPECT_ID(QvUpdateKindEnd, outcome.end, QvUpdateEndStopped);
    EXPECT_ID(QvUpdateKindStep, outcome.step, QvUpdateStepWriteChunk);
    EXPECT_EQ(outcome.chunk, 3u);
    EXPECT_ID(QvUpdateKindProblem, outcome.problem, QvUpdateProblemInterrupted);
    EXPECT_ID(QvUpdateKindMouseState, outcome.mouseState, QvUpdateMouseTakingData);
    EXPECT_ID(QvUpdateKindAdvice, outcome.advice, QvUpdateAdviceReplug);
    EXPECT_EQ(outcome.bytesSent, 2u * 3072u);
    EXPECT_EQ(outcome.newVersion, 0.0);
    EXPECT_EQ(std::string(outcome.message).rfind("interrupted during step 6, before chunk 3 of ", 0), 0u)
        << outcome.message;
}

TEST_F(UpdateLibrary, AStopBeforeTheStartTouchesNothing)
{
    LoadFile();
    seen.stopAtOnce = true;
    EXPECT_EQ(Run(), QvUpdateErrorInterrupted);
    EXPECT_ID(QvUpdateKindStep, outcome.step, QvUpdateStepConnect);
    EXPECT_ID(QvUpdateKindMouseState, outcome.mouseState, QvUpdateMouseUntouched);
    EXPECT_ID(QvUpdateKindAdvice, outcome.advice, QvUpdateAdviceRunAgain);
    EXPECT_EQ(outcome.devices, -1);
    EXPECT_TRUE(seen.progress.empty());
}

// A bus without a mouse (a fault name the simulation does not know leaves
// it empty): both the update and the read count first and say so.
TEST_F(UpdateLibrary, NoMouseIsCountedBeforeAnythingElse)
{
    setenv("QUORVEL_SIM_FAULT", "no-such-fault", 1);
    LoadFile();
    EXPECT_EQ(Run(), QvUpdateErrorNoMouse);
    EXPECT_EQ(outcome.devices, 0);
    EXPECT_ID(QvUpdateKindStep, outcome.step, QvUpdateStepConnect);
    EXPECT_ID(QvUpdateKindAdvice, outcome.advice, QvUpdateAdviceCheckMouse);
    ASSERT_EQ(seen.progress.size(), 1u);

    QvUpdateMouse mouse{};
    EXPECT_EQ(QvUpdateReadMouse(0, &mouse, &outcome), QvUpdateErrorNoMouse);
    EXPECT_EQ(mouse.devices, 0);
    EXPECT_EQ(mouse.version, 0.0);
}

// Every identifier has a name of its own; a number past the end has none.
TEST(UpdateLibraryNames, AreDistinctAndEndWithTheirEnum)
{
    const std::pair<QvUpdateKind, int> lasts[] = {
        {QvUpdateKindError, QvUpdateErrorLibraryMissing}, {QvUpdateKindEnd, QvUpdateEndNotRun},
        {QvUpdateKindStep, QvUpdateStepCheckNewVersion},   {QvUpdateKindProblem, QvUpdateProblemVersionMismatch},
        {QvUpdateKindReason, QvUpdateReasonUnknown},       {QvUpdateKindMouseState, QvUpdateMouseKeptItsFirmware},
        {QvUpdateKindAdvice, QvUpdateAdviceOtherImage}};
    for (const auto& [kind, last] : lasts) {
        std::vector<std::string> names;
        for (int value = 0; value <= last; ++value) {
            const char* name = QvUpdateName(kind, value);
            ASSERT_NE(name, nullptr) << kind << "/" << value;
            EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
            names.push_back(name);
        }
        EXPECT_EQ(QvUpdateName(kind, last + 1), nullptr) << kind;
        EXPECT_EQ(QvUpdateName(kind, -1), nullptr) << kind;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QUORVEL_BUS", "sim", 1);
    setenv("QUORVEL_SIM_CLOCK", "virtual", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
