// The window's words (programs/quorvel-updater/Texts.cpp and its table),
// built on the procedure's results as the worker hands them over: what each
// state says, that only a verified update is ever called one, and that the
// window speaks for itself, never in the console tool's terms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "programs/quorvel-updater/LineBreaks.h"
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

StepFailure Failure(UpdateStep step, Problem problem, unsigned chunk = 0, const std::string& library = "")
{
    StepFailure failure;
    failure.step = step;
    failure.chunk = chunk;
    failure.problem = problem;
    failure.libraryMessage = library;
    return failure;
}

// `miceAfter`: as the worker counts them once the update ended.
FinishedUpdate Finished(UpdateOutcome outcome, const StepFailure& failure = {}, int miceAfter = -1)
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
    result.failure = failure;
    result.bytesSent = failure.chunk > 1 ? (failure.chunk - 1) * 3072 : 0;
    finished.miceAfter = miceAfter;
    finished.report = ReportFlash(FlashRequest{}, loaded, result);
    return finished;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// What a text of the window must never say: the console tool's command, its
// options and its quoting.
void ExpectNothingOfTheConsole(const std::string& text)
{
    for (size_t at = text.find("quorvel-update"); at != std::string::npos; at = text.find("quorvel-update", at + 1)) {
        EXPECT_EQ(text.compare(at, 15, "quorvel-updater"), 0) << "names the console tool: " << text;
    }
    for (const char* console : {"--", "`", "'info'", " info ", "run the update", "run the command"}) {
        EXPECT_FALSE(Has(text, console)) << "says " << console << ": " << text;
    }
}

TEST(WindowTexts, TheMouseInEachStateTheSearchEndsIn)
{
    // `said`: in the mouse's row, or with `driver`, in the administrator's
    // advice behind the driver button, which shows only then.
    struct Case {
        const char* name;
        ErrorCode error;
        StepFailure failure;
        bool wow64;
        std::vector<std::string> said;
        std::vector<std::string> neverSaid;
        bool driver = false;
    };
    const std::string timeout = "ReadPipe failed with error 996: Overlapped I/O event is not in a signaled state.";
    const std::vector<Case> cases = {
        {"ready", ErrorCode::None, {}, false, {"Firmware version 1.05. The mouse takes firmware updates."}, {"Retry"}},
        {"no mouse", ErrorCode::NoMouse, Failure(UpdateStep::Connect, Problem::NoMouse), false,
         {"No mouse in update mode was found.", "the updater finds it by itself"}, {"pnputil", "driver"}},
        {"no mouse: the driver", ErrorCode::NoMouse, Failure(UpdateStep::Connect, Problem::NoMouse), false,
         {"it comes with the mouse's driver package", "pnputil /add-driver bulknelta32.inf /install"},
         {"bulknelta64", "updater's folder"}, true},
        {"no mouse, 64-bit Windows: the driver", ErrorCode::NoMouse, Failure(UpdateStep::Connect, Problem::NoMouse),
         true, {"On 64-bit Windows", "pnputil /add-driver bulknelta64.inf /install"}, {"bulknelta32"}, true},
        {"several mice", ErrorCode::SeveralMice, {}, false, {"2 mice in update mode were found.", "then press Retry"},
         {"takes firmware updates"}},
        {"not writeable", ErrorCode::Refused, {}, false, {"does not take firmware updates now", "press Retry"},
         {"The mouse takes"}},
        {"no pipes", ErrorCode::ConnectFailed, Failure(UpdateStep::Connect, Problem::PipesNotOpened), false,
         {"could not be read.", "the connection to it could not be opened", "Press Retry"}, {"pnputil"}},
        {"no pipes: the driver", ErrorCode::ConnectFailed, Failure(UpdateStep::Connect, Problem::PipesNotOpened),
         false, {"bulknelta32.inf"}, {}, true},
        // Maybe left taking data by an update that stopped: a new connection is needed.
        {"silent", ErrorCode::Timeout, Failure(UpdateStep::ReadVersion, Problem::NoVersion, 0, timeout), false,
         {"could not be read. The mouse did not answer within ",
          "unplug it and plug it in again in update mode. The updater finds it again."},
         {"Press Retry"}},
        {"disconnected", ErrorCode::TransferFailed,
         Failure(UpdateStep::ReadVersion, Problem::NoVersion, 0, "WritePipe failed with error 1167: gone"), false,
         {"The mouse was disconnected.", "Plug it in again in update mode: the updater finds it again."},
         {"Press Retry"}},
        // The version read, the write query unanswered: a failure, not a "no".
        {"write query unanswered", ErrorCode::Timeout,
         Failure(UpdateStep::QueryWriteable, Problem::WriteQueryFailed, 0,
                 "ISsupportedCommand failed with error 996: Overlapped I/O event is not in a signaled state."),
         false,
         {"The mouse could not be asked whether it takes firmware updates. The mouse did not answer within 6 s. "
          "Nothing was written: the mouse keeps its firmware (version 1.05).\r\n",
          "unplug it and plug it in again in update mode"},
         {"could not be read", "put it in update mode again", "Press Retry"}},
        {"write query disconnected", ErrorCode::TransferFailed,
         Failure(UpdateStep::QueryWriteable, Problem::WriteQueryFailed, 0,
                 "IsSupportedCommand failed with error 1167: The device is not connected."),
         false,
         {"The mouse could not be asked whether it takes firmware updates. The mouse was disconnected. Nothing was "
          "written: the mouse keeps its firmware (version 1.05).\r\nPlug it in again in update mode"},
         {"could not be read", "put it in update mode again", "Press Retry"}},
    };
    for (const Case& c : cases) {
        SearchResult found;
        found.error = c.error;
        found.wow64 = c.wow64;
        found.info.ok = c.error == ErrorCode::None || c.error == ErrorCode::Refused || c.error == ErrorCode::SeveralMice;
        found.info.version = 1.05;
        found.info.devices = c.error == ErrorCode::SeveralMice ? 2 : 1;
        found.info.failure = c.failure;
        found.facts = ClassifyFailure(c.failure, false);
        EXPECT_EQ(DriverMayBeMissing(found), c.driver || c.error == ErrorCode::NoMouse ||
                                                 c.error == ErrorCode::ConnectFailed)
            << c.name;
        const std::string text = c.driver ? DriverAdviceText(c.wow64) : MouseText(found);
        for (const std::string& part : c.said) {
            EXPECT_TRUE(Has(text, part)) << c.name << ": " << text << "\nlacks: " << part;
        }
        for (const std::string& part : c.neverSaid) {
            EXPECT_FALSE(Has(text, part)) << c.name << ": " << text << "\nsays: " << part;
        }
        ExpectNothingOfTheConsole(text);
    }
    SearchResult missing;
    missing.error = ErrorCode::LibraryMissing;
    missing.loader.defect = LoadDefect::CannotLoad;
    missing.loader.path = "C:\\Q\\Quorvel.dll";
    missing.loader.systemText = "The specified module could not be found.\r\n";
    EXPECT_EQ(MouseText(missing),
              "The updater is incomplete: cannot load C:\\Q\\Quorvel.dll: The specified module could not be found. "
              "Install it again.");
    missing.loader = {LoadDefect::NoExport, "C:\\Q\\Quorvel.dll", "", "WriteFirmware"};
    EXPECT_EQ(MouseText(missing), "The updater is incomplete: Quorvel.dll has no export WriteFirmware. Install it again.");
    SpeakLanguage(WindowLanguage::German);
    EXPECT_EQ(MouseText(missing),
              "Der Updater ist unvollständig: Quorvel.dll fehlt die Funktion WriteFirmware. Installieren Sie ihn erneut.");
    SpeakLanguage(WindowLanguage::English);
}

LoadedImage Refused(ImageDefect defect, const std::string& path, size_t line = 0)
{
    LoadedImage loaded;
    loaded.error = defect == ImageDefect::Unreadable ? ErrorCode::IoError : ErrorCode::ImageRefused;
    loaded.problem = defect == ImageDefect::Unreadable ? ImageProblem::Unreadable : ImageProblem::Refused;
    loaded.fault.defect = defect;
    loaded.fault.name = path;
    loaded.fault.line = line;
    return loaded;
}

TEST(WindowTexts, TheImageGoodOrRefusedWithItsReason)
{
    LoadedImage good;
    good.image = Image("1.06");
    EXPECT_EQ(ImageText(good, ""), "Embedded image: version 1.06.");
    EXPECT_EQ(ImageText(good, "C:\\images\\new.s19"), "new.s19: version 1.06.");
    EXPECT_EQ(ImageDetailsText(good), "");

    const std::string path = "C:\\images\\corrupt-firmware.s19";
    LoadedImage checksum = Refused(ImageDefect::BadChecksum, path, 501);
    checksum.fault.record.problem = SRecordProblem::Checksum;
    checksum.fault.record.expected = 0x0E;
    checksum.fault.record.stated = 0xFE;
    LoadedImage record = Refused(ImageDefect::BadRecord, path, 7);
    record.fault.record.problem = SRecordProblem::NotHexDigit;
    record.fault.record.column = 12;
    record.fault.record.byte = 'x';
    LoadedImage version = Refused(ImageDefect::VersionNotNumber, path, 1);
    version.fault.version = "beta";
    LoadedImage unreadable = Refused(ImageDefect::Unreadable, "D:\\x.s19");
    unreadable.fault.systemText = "Access is denied.\r\n";
    const struct {
        const char* name;
        LoadedImage loaded;
        std::string path;
        std::string said;
        std::string details;
    } cases[] = {
        {"checksum", checksum, path, "The file corrupt-firmware.s19 is damaged. Choose another file.",
         path + ", line 501: the record's bytes give the checksum 0x0E, the record says 0xFE."},
        {"record", record, path, "The file corrupt-firmware.s19 is damaged. Choose another file.",
         path + ", line 7: 'x' in column 12 is not a hex digit"},
        {"no header", Refused(ImageDefect::NotAnImage, path, 1), path,
         "The file corrupt-firmware.s19 is not firmware for this mouse. Choose another file.", path + ", line 1: "},
        {"no version", Refused(ImageDefect::NoHeaderVersion, path, 1), path,
         "The file corrupt-firmware.s19 is not firmware for this mouse. Choose another file.",
         path + ", line 1: the header does not name a version as \"QVFW <version>\"."},
        {"version", version, path, "The file corrupt-firmware.s19 is not firmware for this mouse. Choose another file.",
         path + ", line 1: the header's version \"beta\" is not a number above 0."},
        {"too large", Refused(ImageDefect::TooLarge, path), path,
         "The file corrupt-firmware.s19 is not firmware for this mouse. Choose another file.",
         path + " holds more than 1,048,576 bytes, the most the mouse takes."},
        {"unreadable", unreadable, "D:\\x.s19", "The file could not be read: Access is denied. Choose another file.",
         "D:\\x.s19: Access is denied"},
        {"embedded", Refused(ImageDefect::BadChecksum, "embedded image", 3), "",
         "The updater's embedded image is damaged. Install the updater again.", "embedded image, line 3: "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageText(c.loaded, c.path), c.said) << c.name;
        EXPECT_EQ(ImageDetailsText(c.loaded).rfind(c.details, 0), 0u) << c.name << ": " << ImageDetailsText(c.loaded);
    }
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

TEST(WindowTexts, TheVerdictOfTheTwoVersions)
{
    EXPECT_EQ(VerdictText(1.05, Image("1.06")),
              "An update is available: the mouse runs version 1.05, this updater brings version 1.06.");
    EXPECT_EQ(VerdictText(1.06, Image("1.06")),
              "The mouse is up to date: it runs version 1.06, the version this updater brings.");
    EXPECT_EQ(VerdictText(1.1, Image("1.06")), "The mouse runs a newer version (1.10) than the one this updater brings (1.06).");
}

TEST(WindowTexts, ProgressAsAPersonReadsIt)
{
    const struct {
        unsigned percent;
        long long msLeft;
        const char* said;
    } cases[] = {
        {0, -1, "0 % done"},
        {42, 1, "42 % done, about 1 s left"},
        {42, 65400, "42 % done, about 66 s left"},
        {10, 119000, "10 % done, about 119 s left"},
        {10, 120000, "10 % done, about 2 min left"},
        {3, 150001, "3 % done, about 3 min left"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PercentText(c.percent, c.msLeft), c.said);
    }
    EXPECT_EQ(PhaseText(UpdateStep::Connect), "Preparing the update...");
    EXPECT_EQ(PhaseText(UpdateStep::InitWrite), "Preparing the update...");
    EXPECT_EQ(PhaseText(UpdateStep::WriteChunk), "Writing the firmware...");
    EXPECT_EQ(PhaseText(UpdateStep::ReadChunkAck), "Writing the firmware...");
    EXPECT_EQ(PhaseText(UpdateStep::Update), "Checking the new firmware...");
    EXPECT_EQ(PhaseText(UpdateStep::CheckNewVersion), "Checking the new firmware...");
}

TEST(WindowTexts, OnlyAVerifiedUpdateIsCalledOne)
{
    EXPECT_EQ(EndText(Finished(UpdateOutcome::Updated)), "Firmware updated to 1.06.");
    for (const UpdateOutcome outcome : {UpdateOutcome::Unverified, UpdateOutcome::SameVersion,
                                        UpdateOutcome::OlderVersion, UpdateOutcome::Failed,
                                        UpdateOutcome::Interrupted}) {
        const std::string text =
            EndText(Finished(outcome, Failure(UpdateStep::ReadUpdateAck, Problem::AckUnread)));
        EXPECT_FALSE(Has(text, "Firmware updated")) << static_cast<int>(outcome) << ": " << text;
    }
    const std::string unverified = EndText(Finished(UpdateOutcome::Unverified));
    EXPECT_TRUE(Has(unverified, "cannot be proven")) << unverified;
}

// The status says it plainly; the step, the chunk, the bytes and the
// library's message are behind Details.
TEST(WindowTexts, AFailureSaysTheMouseStateAndHasTheStepAndTheLibraryMessageBehindDetails)
{
    StepFailure refusal = Failure(UpdateStep::Initialise, Problem::InitialisationRefused);
    refusal.answer = 2;
    const FinishedUpdate refused = Finished(UpdateOutcome::Failed, refusal);
    const std::string text = EndText(refused);
    EXPECT_EQ(text, "The update failed.\r\nNothing was written: the mouse keeps its firmware (version 1.05). Check "
                    "that it is plugged in and in update mode, then press Update to try again.");
    EXPECT_EQ(DetailsText(refused), "The update failed at step 4 of 8, initialising the update. The mouse refused "
                                    "the start of the update (its answer was 2).\r\nThe library recorded no message "
                                    "for this failure.");
    EXPECT_TRUE(Has(CopiedReport(refused).Text(), "\"update failed at step 4, initialising the update: the mouse "
                                                  "answered 2 to the initialisation, not 1 (ready)\""))
        << "the copied report carries the sentence of every report: " << CopiedReport(refused).Text();

    const std::string message = "WritePipe failed with error 996: Overlapped I/O event is not in a signaled state.";
    const FinishedUpdate stalled =
        Finished(UpdateOutcome::Failed, Failure(UpdateStep::WriteChunk, Problem::ChunkFailed, 3, message));
    EXPECT_FALSE(Has(EndText(stalled), "chunk")) << EndText(stalled);
    EXPECT_EQ(DetailsText(stalled), "The update failed at step 6 of 8, writing chunk 3 of 85. The mouse did not take "
                                    "the data within 2 s.\r\n6,144 of 260,580 bytes, chunk 2 of 85\r\nLibrary message: " +
                                        message);
    EXPECT_EQ(stalled.report.error, ErrorCode::Timeout);
    EXPECT_EQ(DetailsText(Finished(UpdateOutcome::Updated)),
              "Firmware updated: 1.05 \u2192 1.06\r\nThe library reported no failure.");
}

TEST(WindowTexts, AStopSaysWhereAndWhatTheMouseHolds)
{
    const FinishedUpdate stopped =
        Finished(UpdateOutcome::Interrupted, Failure(UpdateStep::WriteChunk, Problem::Interrupted, 12));
    const std::string text = EndText(stopped);
    EXPECT_TRUE(Has(text, "The update was stopped.\r\n")) << text;
    EXPECT_TRUE(Has(DetailsText(stopped), "Stopped during step 6 of 8, before chunk 12 of 85.")) << DetailsText(stopped);
    const FinishedUpdate first =
        Finished(UpdateOutcome::Interrupted, Failure(UpdateStep::WriteChunk, Problem::Interrupted, 1));
    EXPECT_TRUE(Has(DetailsText(first), "Stopped before step 6 of 8, writing chunk 1 of 85.")) << DetailsText(first);
    const FinishedUpdate last = Finished(UpdateOutcome::Interrupted, Failure(UpdateStep::Update, Problem::Interrupted));
    EXPECT_TRUE(Has(DetailsText(last), "Stopped before step 7 of 8, sending the update command.")) << DetailsText(last);
    EXPECT_TRUE(Has(text, "keeps its old firmware")) << text;
    EXPECT_EQ(ExitStatusOf(stopped.report.error), kExitInterrupted);
}

// Wherever an update ends, what the mouse now needs: Update again where it
// still answers, else plugging it in again, which the window notices itself.
TEST(WindowTexts, EachEndSaysWhatTheMouseNeeds)
{
    const struct {
        UpdateStep step;
        bool stopped;
        const char* said;
    } cases[] = {
        {UpdateStep::QueryWriteable, true, "Nothing was written: the mouse keeps its firmware (version 1.05). Press "
                                           "Update to update it when you are ready."},
        {UpdateStep::InitWrite, true, "Press Update to update it when you are ready."},
        {UpdateStep::Initialise, false, "Nothing was written: the mouse keeps its firmware (version 1.05). Check that "
                                        "it is plugged in and in update mode, then press Update to try again."},
        {UpdateStep::InitWrite, false, "unplug it and plug it in again in update mode. The updater finds it again."},
        {UpdateStep::WriteChunk, true, "The mouse keeps its old firmware (version 1.05) but answers nothing until it "
                                       "is unplugged: unplug it and plug it in again in update mode. The updater finds "
                                       "it again."},
        {UpdateStep::ReadChunkAck, false, "The updater finds it again."},
        {UpdateStep::Update, true, "Every part of the image was sent, but the mouse was not told to commit it: it "
                                   "keeps its old firmware (version 1.05). Press Update to update it again."},
        {UpdateStep::Update, false, "The mouse may have committed version 1.06, or may still run version 1.05. "
                                    "Unplug it and plug it in again in update mode: the updater then shows the version "
                                    "the mouse runs. If that is not 1.06, update it again."},
        {UpdateStep::ReadNewVersion, false, "The mouse may have committed version 1.06"},
        {UpdateStep::CheckNewVersion, false, "The mouse did not take the image and keeps the firmware it reports."},
    };
    for (const auto& c : cases) {
        const FinishedUpdate finished =
            c.stopped ? Finished(UpdateOutcome::Interrupted, Failure(c.step, Problem::Interrupted))
                      : Finished(UpdateOutcome::Failed, Failure(c.step, Problem::AckUnread));
        EXPECT_TRUE(Has(ReportStateText(finished), c.said))
            << FactsOf(c.step).key << (c.stopped ? " stopped: " : " failed: ") << ReportStateText(finished);
        EXPECT_TRUE(Has(EndText(finished), ReportStateText(finished)));
    }
    // Disconnected before anything was written: plugged in again, the mouse
    // needs a new connection too, which the window makes once it is back.
    const FinishedUpdate gone = Finished(
        UpdateOutcome::Failed,
        Failure(UpdateStep::ReadVersion, Problem::NoVersion, 0, "WritePipe failed with error 1167: The device is not connected."));
    EXPECT_TRUE(Has(ReportStateText(gone), "Plug it in again in update mode: the updater finds it again."))
        << ReportStateText(gone);
    const FinishedUpdate vanished = Finished(
        UpdateOutcome::Failed,
        Failure(UpdateStep::WriteChunk, Problem::ChunkFailed, 2, "WritePipe failed with error 1167: The device is not connected."));
    EXPECT_EQ(ReportStateText(vanished), "The mouse keeps its old firmware (version 1.05). Plug it in again in update "
                                     "mode: the updater finds it again.");
}

// Met once the mouse was gone, whatever the transfer's reason: it needs
// plugging in again, not an unplug, nor Update, which the window disables
// until it sees the mouse back. The report says the same.
TEST(WindowTexts, AnEndWithNoMouseLeftSaysToPlugItInAgain)
{
    const std::string plugIn = "Plug it in again in update mode: the updater finds it again.";
    const struct {
        UpdateStep step;
        Problem problem;
        int miceAfter;
    } cases[] = {
        {UpdateStep::Connect, Problem::NoMouse, -1},  // Update pressed on a mouse that has gone
        {UpdateStep::Initialise, Problem::AckUnread, 0},
        {UpdateStep::InitWrite, Problem::AckUnread, 0},
        {UpdateStep::ReadChunkAck, Problem::AckUnread, 0},
        {UpdateStep::WriteChunk, Problem::Interrupted, 0},
        {UpdateStep::Update, Problem::Interrupted, 0},
        {UpdateStep::CheckNewVersion, Problem::AckUnread, 0},
    };
    for (const auto& c : cases) {
        const bool stopped = c.problem == Problem::Interrupted;
        const FinishedUpdate finished = Finished(stopped ? UpdateOutcome::Interrupted : UpdateOutcome::Failed,
                                                 Failure(c.step, c.problem), c.miceAfter);
        const std::string end = EndText(finished);
        SCOPED_TRACE(std::string(FactsOf(c.step).key) + ": " + end);
        EXPECT_TRUE(Has(end, plugIn));
        for (const char* never : {"unplug it", "Unplug it", "press Update", "Press Update"}) {
            EXPECT_FALSE(Has(end, never)) << never;
        }
        EXPECT_TRUE(Has(ReportStateText(finished), plugIn)) << ReportStateText(finished);
    }
}

// Japanese and Chinese lines, each character 10 pixels wide and a space 4,
// as "|" shows them: the full stop that does not fit hangs where DrawText
// would take "す" along to the next line; closing punctuation and small kana
// never begin a line, an opening bracket never ends one; spaces and Latin
// words break as DrawText breaks them.
TEST(WindowTexts, JapaneseAndChineseLinesKeepTheirClosingPunctuation)
{
    const struct {
        const wchar_t* text;
        int width;
        const wchar_t* lines;
    } cases[] = {
        {L"アップデーターがもう一度見つけます。", 170, L"アップデーターがもう一度見つけます。"},
        {L"見つけます。次です。", 50, L"見つけます。|次です。"},
        {L"見つけます、次です。", 50, L"見つけます、|次です。"},
        {L"请插入鼠标，更新程序会找到它。", 50, L"请插入鼠标，|更新程序会|找到它。"},
        {L"見つけます。」", 50, L"見つけま|す。」"},
        {L"あいうっかり", 30, L"あい|うっか|り"},
        {L"あいうーえお", 30, L"あい|うーえ|お"},
        {L"あい「うえお」", 30, L"あい|「うえ|お」"},
        {L"バージョン 1.05 です。", 90, L"バージョン|1.05 です。"},
        {L"ファイル firmware-image.s19 を", 100, L"ファイル|firmware-i|mage.s19 を"},
        {L"Nothing was written.", 100, L"Nothing|was|written."},
    };
    for (const auto& c : cases) {
        const std::wstring text = c.text;
        std::vector<int> ends;
        int x = 0;
        for (const wchar_t ch : text) {
            x += ch == L' ' ? 4 : 10;
            ends.push_back(x);
        }
        std::wstring lines;
        for (const LineSpan& span : BreakLines(text, ends, c.width)) {
            lines += (lines.empty() ? L"" : L"|") + text.substr(span.begin, span.end - span.begin);
        }
        EXPECT_EQ(lines, c.lines) << "at " << c.width << " pixels";
    }
}

TEST(WindowTexts, ProgressInBytesAndChunks)
{
    EXPECT_EQ(ProgressText(9216, 260580, 3, 85), "9,216 of 260,580 bytes, chunk 3 of 85");
    EXPECT_EQ(StepText(UpdateStep::Initialise), "Step 4 of 8: initialising the update.");
    EXPECT_EQ(StepText(UpdateStep::WriteChunk), "Step 6 of 8: writing the chunks.");
}

// Every end the worker can hand over, at every step, for every reason: the
// window tells it in its own words, with every placeholder filled.
TEST(WindowTexts, NoEndNamesTheConsoleToolOrLeavesAPlaceholder)
{
    const std::vector<std::string> messages = {
        "",
        "WritePipe failed with error 996: Overlapped I/O event is not in a signaled state.",
        "ReadPipe failed with error 996: Overlapped I/O event is not in a signaled state.",
        "ReadPipe failed with error 121: The semaphore timeout period has expired.",
        "WritePipe failed with error 1167: The device is not connected.",
        "ReadPipe failed with error 23: Data error (cyclic redundancy check).",
        "WritePipe failed with error 31: A device attached to the system is not functioning.",
        "ReadPipe failed with error 995: The I/O operation has been aborted.",
        "ConnectToDevice failed with error 2: The system cannot find the file specified.",
        "ConnectToDevice failed with error 5: Access is denied.",
        "ReadPipe failed with error 87: The parameter is incorrect.",
    };
    for (int step = 0; step <= static_cast<int>(UpdateStep::CheckNewVersion); ++step) {
        for (int problem = 1; problem <= static_cast<int>(Problem::VersionMismatch); ++problem) {
            for (const std::string& library : messages) {
                StepFailure failure = Failure(static_cast<UpdateStep>(step), static_cast<Problem>(problem), 3, library);
                failure.devices = 2;
                failure.moved = 5;
                failure.asked = 12;
                failure.reportedVersion = 1.05;
                const UpdateOutcome outcome =
                    failure.problem == Problem::Interrupted ? UpdateOutcome::Interrupted : UpdateOutcome::Failed;
                const FinishedUpdate finished = Finished(outcome, failure);
                for (const std::string& text : {EndText(finished), DetailsText(finished)}) {
                    SCOPED_TRACE(ProblemKey(failure.problem) + std::string(" at ") + FactsOf(failure.step).key);
                    ExpectNothingOfTheConsole(text);
                    EXPECT_FALSE(Has(text, "%")) << text;
                }
            }
        }
    }
}

// Each text of the table on its own, in each form, as a translator will meet
// it: the window's words only, and placeholders from %1 without a gap; %% is
// the sign.
TEST(WindowWords, EveryTextIsTheWindowsOwnWithItsPlaceholdersInOrder)
{
    for (int id = 0; id < static_cast<int>(WindowText::Count); ++id) {
        for (const std::string text : Forms(static_cast<WindowText>(id), WindowLanguage::English)) {
            SCOPED_TRACE(text);
            EXPECT_FALSE(text.empty());
            ExpectNothingOfTheConsole(text);
            int highest = 0;
            for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
                ASSERT_LT(at + 1, text.size());
                if (text[at + 1] == '%') {
                    ++at;
                    continue;
                }
                const int number = text[at + 1] - '0';
                EXPECT_TRUE(number >= 1 && number <= 9) << "a % that is no placeholder";
                EXPECT_LE(number, highest + 1) << "%" << number << " before %" << highest + 1;
                highest = std::max(highest, number);
            }
        }
    }
    EXPECT_EQ(SayCounted(WindowText::Bytes, 2, {"1", "2", "3", "4"}), "1 of 2 bytes, chunk 3 of 4");
    EXPECT_EQ(SayCounted(WindowText::Bytes, 1, {"0", "1", "1", "1"}), "0 of 1 byte, chunk 1 of 1");
    EXPECT_EQ(Say(WindowText::PercentSecondsLeft, {"7", "30"}), "7 % done, about 30 s left");
    EXPECT_EQ(Say(WindowText::MayHaveCommittedState, {"1.06", "1.05"}).find("%"), std::string::npos);
}

// The languages: which one the window speaks, and that each says all of it.

// Every language the build knows, however many.
std::vector<WindowLanguage> Languages()
{
    std::vector<WindowLanguage> languages;
    for (size_t i = 0; i < static_cast<size_t>(WindowLanguage::Count); ++i) {
        languages.push_back(static_cast<WindowLanguage>(i));
    }
    return languages;
}
const std::vector<WindowLanguage> kLanguages = Languages();

// The window's buttons, whose access keys one Alt press chooses between.
constexpr WindowText kWindowButtons[] = {WindowText::RetryButton,    WindowText::ChooseButton,
                                         WindowText::EmbeddedButton, WindowText::DriverButton,
                                         WindowText::UpdateButton,   WindowText::DetailsButton,
                                         WindowText::CopyButton,     WindowText::CloseButton};

std::string LanguageName(WindowLanguage language)
{
    return LanguageCode(language);
}

// "%2 ... %1": {1, 2}; a percent sign ("%%") counts as 0.
std::set<int> Placeholders(const std::string& text)
{
    std::set<int> numbers;
    for (size_t at = text.find('%'); at != std::string::npos && at + 1 < text.size(); at = text.find('%', at + 1)) {
        numbers.insert(text[at + 1] == '%' ? 0 : text[at + 1] - '0');
        at += text[at + 1] == '%' ? 1 : 0;
    }
    return numbers;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

TEST(WindowLanguages, TheFirstPreferredLanguageWithATranslationWinsThenEnglish)
{
    const struct {
        std::vector<std::string> names;
        WindowLanguage language;
    } cases[] = {
        {{}, WindowLanguage::English},
        {{"en-US"}, WindowLanguage::English},
        {{"de-DE"}, WindowLanguage::German},
        {{"de-AT"}, WindowLanguage::German},
        {{"de"}, WindowLanguage::German},
        {{"DE-ch"}, WindowLanguage::German},
        {{"fr-CA"}, WindowLanguage::French},
        {{"es-419"}, WindowLanguage::Spanish},
        {{"ja-JP"}, WindowLanguage::Japanese},
        {{"zh-CN"}, WindowLanguage::ChineseSimplified},
        {{"zh-SG"}, WindowLanguage::ChineseSimplified},
        {{"zh-Hans-HK"}, WindowLanguage::ChineseSimplified},
        {{"zh"}, WindowLanguage::ChineseSimplified},
        // Traditional Chinese has no table of its own: the next language, or English.
        {{"zh-TW"}, WindowLanguage::English},
        {{"zh-Hant"}, WindowLanguage::English},
        {{"zh-HK", "ja-JP"}, WindowLanguage::Japanese},
        {{"pt-BR", "fr-FR", "de-DE"}, WindowLanguage::French},
        {{"nl-NL", "sv-SE"}, WindowLanguage::English},
        {{"en-GB", "de-DE"}, WindowLanguage::English},
        // Not a language that merely starts like one.
        {{"deu"}, WindowLanguage::English},
        {{"esperanto"}, WindowLanguage::English},
        {{"de_DE.UTF-8"}, WindowLanguage::German},
    };
    for (const auto& c : cases) {
        std::string names;
        for (const std::string& name : c.names) {
            names += name + " ";
        }
        EXPECT_EQ(LanguageName(LanguageFor(c.names)), LanguageName(c.language)) << names;
    }
}

// Each translation against the English it comes from, in each plural form:
// the same placeholders and line breaks, and the window's own words only.
// What a catalogue does not translate yet the window says in English.
TEST(WindowWords, EveryLanguageHasEveryTextWithTheEnglishPlaceholders)
{
    const std::set<WindowText> alike = {WindowText::Title, WindowText::DecimalSign, WindowText::DigitGroupSeparator,
                                        WindowText::DigitGroupFrom};
    for (const WindowLanguage language : kLanguages) {
        for (int i = 0; i < static_cast<int>(WindowText::Count); ++i) {
            const WindowText id = static_cast<WindowText>(i);
            const std::vector<const char*> englishForms = Forms(id, WindowLanguage::English);
            const std::string english = englishForms.back();
            const std::vector<const char*> forms = Forms(id, language);
            for (const std::string text : forms) {
                SCOPED_TRACE(LanguageName(language) + ": " + text);
                EXPECT_FALSE(text.empty());
                EXPECT_EQ(Placeholders(text), Placeholders(english)) << "English: " << english;
                EXPECT_EQ(Count(text, "\r\n"), Count(english, "\r\n")) << "English: " << english;
                ExpectNothingOfTheConsole(text);
            }
            if (language != WindowLanguage::English && !alike.contains(id)) {
                const bool inEnglish = std::equal(forms.begin(), forms.end(), englishForms.begin(), englishForms.end(),
                                                  [](const char* a, const char* b) { return std::string(a) == b; });
                EXPECT_EQ(inEnglish, !Translated(id, language)) << LanguageName(language) << ": " << english;
            }
        }
    }
}

TEST(WindowWords, EachLanguageHasOneDistinctAccessKeyPerButton)
{
    for (const WindowLanguage language : kLanguages) {
        std::set<char> keys;
        for (const WindowText button : kWindowButtons) {
            const std::string text = Template(button, language);
            SCOPED_TRACE(LanguageName(language) + ": " + text);
            const size_t at = text.find('&');
            ASSERT_NE(at, std::string::npos) << "no access key";
            ASSERT_LT(at + 1, text.size());
            EXPECT_EQ(text.find('&', at + 1), std::string::npos) << "two access keys";
            const unsigned char key = static_cast<unsigned char>(text[at + 1]);
            if (language == WindowLanguage::Japanese || language == WindowLanguage::ChineseSimplified) {
                // A Latin letter in parentheses after the word.
                EXPECT_TRUE(std::isalpha(key) && at > 0 && text[at - 1] == '(' && text[at + 2] == ')');
            }
            // A letter that the keyboard gives alone; not the first byte of an accented one.
            EXPECT_TRUE(std::isalnum(key)) << "access key " << text.substr(at + 1, 2);
            EXPECT_TRUE(keys.insert(static_cast<char>(std::tolower(key))).second)
                << "access key " << static_cast<char>(key) << " taken by another button";
        }
        for (const WindowText label : {WindowText::MouseLabel, WindowText::ImageLabel}) {
            EXPECT_EQ(std::string(Template(label, language)).find('&'), std::string::npos);
        }
    }
}

// The window speaks the language; the report that Copy report hands to
// support stays English.
TEST(WindowTexts, EachLanguageTellsTheEndInItsOwnWordsAndTheReportStaysEnglish)
{
    StepFailure refusal = Failure(UpdateStep::Initialise, Problem::InitialisationRefused);
    refusal.answer = 2;
    for (const WindowLanguage language : kLanguages) {
        SpeakLanguage(language);
        SCOPED_TRACE(LanguageName(language));
        const FinishedUpdate updated = Finished(UpdateOutcome::Updated);
        EXPECT_EQ(EndText(updated), Say(WindowText::UpdatedTo, {"1.06"}));
        EXPECT_TRUE(Has(DetailsText(updated), Say(WindowText::Updated, {"1.05", "1.06"}))) << DetailsText(updated);
        EXPECT_TRUE(Has(CopiedReport(updated).Text(), "firmware updated: version 1.05 -> 1.06"))
            << CopiedReport(updated).Text();

        const FinishedUpdate refused = Finished(UpdateOutcome::Failed, refusal);
        const std::string end = EndText(refused);
        EXPECT_TRUE(Has(end, Say(WindowText::EndFailed))) << end;
        const std::string details = DetailsText(refused);
        EXPECT_TRUE(Has(details, Say(WindowText::InitialisationRefused, {"2"}))) << details;
        EXPECT_TRUE(Has(details, Say(WindowText::NoLibraryMessage))) << details;
        EXPECT_TRUE(Has(end, Say(WindowText::NothingWrittenVersion, {"1.05"}))) << end;
        EXPECT_EQ(Has(end, "Nothing was written"),
                  language == WindowLanguage::English || !Translated(WindowText::NothingWrittenVersion, language))
            << end;
        EXPECT_TRUE(Has(CopiedReport(refused).Text(), "update failed at step 4, initialising the update"))
            << CopiedReport(refused).Text();
        EXPECT_TRUE(Has(CopiedReport(refused).Text(), "Nothing was written")) << CopiedReport(refused).Text();
        // A full-width stop ends a sentence with its own space.
        EXPECT_FALSE(Has(end, "\u3002 ")) << end;
        EXPECT_EQ(SpokenLanguage(), language) << "the report's English is not left behind";
    }
    SpeakLanguage(WindowLanguage::English);
}

// A refused file in one plain sentence of the window's language; where and
// what exactly, with the numbers, behind Details.
TEST(WindowTexts, EachLanguageSaysARefusedFileInItsOwnWords)
{
    LoadedImage checksum = Refused(ImageDefect::BadChecksum, "C:\\images\\corrupt-firmware.s19", 501);
    checksum.fault.record.problem = SRecordProblem::Checksum;
    checksum.fault.record.expected = 0x0E;
    checksum.fault.record.stated = 0xFE;
    const LoadedImage foreign = Refused(ImageDefect::NoHeaderVersion, "C:\\images\\mouse.s19", 1);
    const struct {
        WindowLanguage language;
        const char* damaged;
        const char* foreign;
    } cases[] = {
        {WindowLanguage::English, "The file corrupt-firmware.s19 is damaged. Choose another file.",
         "The file mouse.s19 is not firmware for this mouse. Choose another file."},
        {WindowLanguage::German, "Die Datei corrupt-firmware.s19 ist beschädigt. Wählen Sie eine andere Datei.",
         "Die Datei mouse.s19 ist keine Firmware für diese Maus. Wählen Sie eine andere Datei."},
        {WindowLanguage::French, "Le fichier corrupt-firmware.s19 est endommagé. Choisissez un autre fichier.",
         "Le fichier mouse.s19 n'est pas un micrologiciel pour cette souris. Choisissez un autre fichier."},
        {WindowLanguage::Spanish, "El archivo corrupt-firmware.s19 está dañado. Elija otro archivo.",
         "El archivo mouse.s19 no es un firmware para este ratón. Elija otro archivo."},
        {WindowLanguage::Japanese, "ファイル corrupt-firmware.s19 は破損しています。別のファイルを選択してください。",
         "ファイル mouse.s19 はこのマウスのファームウェアではありません。別のファイルを選択してください。"},
        {WindowLanguage::ChineseSimplified, "文件 corrupt-firmware.s19 已损坏。请选择其他文件。",
         "文件 mouse.s19 不是此鼠标的固件。请选择其他文件。"},
    };
    for (const auto& c : cases) {
        SpeakLanguage(c.language);
        SCOPED_TRACE(LanguageName(c.language));
        EXPECT_EQ(ImageText(checksum, "C:\\images\\corrupt-firmware.s19"), c.damaged);
        EXPECT_EQ(ImageText(foreign, "C:\\images\\mouse.s19"), c.foreign);
        const std::string details = ImageDetailsText(checksum);
        for (const char* number : {"C:\\images\\corrupt-firmware.s19", "501", "0x0E", "0xFE"}) {
            EXPECT_TRUE(Has(details, number)) << details;
        }
        EXPECT_EQ(Has(details, "checksum"), c.language == WindowLanguage::English) << details;
    }
    SpeakLanguage(WindowLanguage::English);
}

}  // namespace
