// The tool's words as a person reads them: what it says of each failure,
// messages broken between words to the terminal's width, help that fits 80
// columns, and the udev rule named where this installation keeps it.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "programs/quorvel-update/CommandLine.h"
#include "programs/quorvel-update/UdevRule.h"
#include "programs/quorvel-update/Words.h"
#include "programs/quorvel-update/Wrap.h"
#include "tests/updater/UpdaterTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The words of a text, whatever the spaces and line breaks between them.
std::vector<std::string> WordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

TEST(WrapMessage, BreaksBetweenWordsWithThePrefixFirstAndAnIndentAfter)
{
    const struct {
        const char* text;
        int columns;
        const char* lines;
    } cases[] = {
        {"short enough", 80, "tool: short enough\n"},
        {"one two three four", 14, "tool: one two\n  three four\n"},
        {"one two three four", 13, "tool: one two\n  three four\n"},
        {"one two three four", 12, "tool: one\n  two three\n  four\n"},
        // A word wider than a line stands alone, whole.
        {"see /a/very/long/path/to/a/file now", 16, "tool: see\n  /a/very/long/path/to/a/file\n  now\n"},
        {"/a/very/long/path/to/a/file", 10, "tool:\n  /a/very/long/path/to/a/file\n"},
        // A newline breaks; the spaces that lead the next line stay.
        {"the faults are:\n  stall   never completes", 80, "tool: the faults are:\n    stall   never completes\n"},
        {"trailing\n", 80, "tool: trailing\n"},
        {"", 80, "tool: \n"},
        {"a b", 0, "tool: a\n  b\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrapMessage("tool: ", c.text, c.columns), c.lines) << c.text << " at " << c.columns;
    }
    EXPECT_EQ(WrapMessage("  --x  ", "alpha beta gamma", 18, "       "), "  --x  alpha beta\n       gamma\n");
}

TEST(WrapMessage, SetsCommandsOnLinesOfTheirOwnAndTablesUnderTheirSecondColumn)
{
    const struct {
        const char* text;
        int columns;
        const char* lines;
    } cases[] = {
        {"run 'sudo udevadm trigger' and plug it in", 80, "tool: run\n    sudo udevadm trigger\n  and plug it in\n"},
        // The mark after a command goes with its quotes; a command first
        // leaves the prefix on a line of its own.
        {"'a b', then 'c d'; done", 80, "tool:\n    a b\n  then\n    c d\n  done\n"},
        {"ends with 'x y'", 80, "tool: ends with\n    x y\n"},
        // Wider than the line: whole all the same.
        {"see 'cp /a/long/path /b/long/path' now", 12, "tool: see\n    cp /a/long/path /b/long/path\n  now\n"},
        // A quoted word, an apostrophe and an unclosed quote are words.
        {"the 'info' command of the mouse's tool", 80, "tool: the 'info' command of the mouse's tool\n"},
        {"an 'unclosed quote here", 80, "tool: an 'unclosed quote here\n"},
        {"faults:\n  stall    the write of chunk 2 never completes", 30,
         "tool: faults:\n    stall    the write of\n             chunk 2 never\n             completes\n"},
        // A second column too far right for its text hangs at the indent.
        {"faults:\n  a-very-long-fault-name  never completes", 30,
         "tool: faults:\n    a-very-long-fault-name\n  never completes\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrapMessage("tool: ", c.text, c.columns), c.lines) << c.text << " at " << c.columns;
    }
}

// Every command's help, with and without the simulation's options: lines of
// 80 columns at most and no Markdown quoting.
TEST(Usage, FitsEightyColumnsWithoutBackticks)
{
    for (const Command command : {Command::None, Command::Info, Command::Flash, Command::Check, Command::Export}) {
        for (const bool simulation : {true, false}) {
            const std::string text = UsageText(command, simulation);
            for (const std::string& line : LinesOf(text)) {
                EXPECT_LE(line.size(), 80u) << line;
            }
            EXPECT_EQ(text.find('`'), std::string::npos) << text;
        }
    }
}

// The options of a help text: the words that lead an option's line.
std::vector<std::string> OptionsOf(const std::string& text)
{
    std::vector<std::string> options;
    for (const std::string& line : LinesOf(text)) {
        if (line.rfind("  -", 0) != 0) {
            continue;
        }
        for (const std::string& word : WordsOf(line)) {
            if (word[0] != '-' && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) {
                break;
            }
            options.push_back(word.back() == ',' ? word.substr(0, word.size() - 1) : word);
        }
    }
    return options;
}

TEST(Usage, TheOverviewListsEveryOptionOfEveryCommand)
{
    const std::vector<std::string> overview = OptionsOf(UsageText(Command::None, true));
    for (const std::string& option : {"--version", "--dry-run", "--allow-reinstall", "--allow-older", "--force"}) {
        EXPECT_NE(std::find(overview.begin(), overview.end(), option), overview.end()) << option;
    }
    for (const Command command : {Command::Info, Command::Flash, Command::Check, Command::Export}) {
        for (const std::string& option : OptionsOf(UsageText(command, true))) {
            EXPECT_NE(std::find(overview.begin(), overview.end(), option), overview.end())
                << option << " of " << CommandName(command);
        }
    }
}

class UdevRuleLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ::testing::TempDir() + "udev-layout-" + std::to_string(getpid());
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string Put(const std::string& relative)
    {
        const fs::path path = root + "/" + relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "SUBSYSTEM==\"usb\"\n";
        return fs::canonical(path).string();
    }

    std::string root;
};

TEST_F(UdevRuleLayout, IsFoundBesideTheBuildTreeAndTheInstallTree)
{
    fs::create_directories(root + "/none/bin");
    EXPECT_EQ(FindUdevRule(root + "/none/bin"), "");
    EXPECT_EQ(FindUdevRule(""), "");

    const std::string built = Put("build/contrib/udev/70-quorvel.rules");
    EXPECT_EQ(FindUdevRule(root + "/build"), built);

    fs::create_directories(root + "/quorvel-1.0.0-linux-x86_64/bin");
    const std::string unpacked = Put("quorvel-1.0.0-linux-x86_64/lib/udev/rules.d/70-quorvel.rules");
    EXPECT_EQ(FindUdevRule(root + "/quorvel-1.0.0-linux-x86_64/bin"), unpacked);

    // A folder of that name only is no rule.
    fs::create_directories(root + "/odd/bin");
    fs::create_directories(root + "/odd/lib/udev/rules.d/70-quorvel.rules");
    EXPECT_EQ(FindUdevRule(root + "/odd/bin"), "");
}

TEST(UdevRuleAdvice, CopiesARuleUdevDoesNotReadAndReloadsOneItDoes)
{
    const bool etcHasIt = fs::exists("/etc/udev/rules.d/70-quorvel.rules");
    const std::string copy = UdevRuleAdvice("/opt/quorvel/lib/udev/rules.d/70-quorvel.rules");
    if (!etcHasIt) {
        EXPECT_NE(copy.find("'sudo cp /opt/quorvel/lib/udev/rules.d/70-quorvel.rules /etc/udev/rules.d/', then "
                            "'sudo udevadm control --reload-rules && sudo udevadm trigger'"),
                  std::string::npos)
            << copy;
        EXPECT_NE(UdevRuleAdvice("").find("70-quorvel.rules (see docs/linux.md)"), std::string::npos);
    }
    const std::string packaged = UdevRuleAdvice("/usr/lib/udev/rules.d/70-quorvel.rules");
    EXPECT_NE(packaged.find("the udev rule /usr/lib/udev/rules.d/70-quorvel.rules is installed"), std::string::npos)
        << packaged;
    EXPECT_NE(packaged.find("'sudo udevadm control --reload-rules && sudo udevadm trigger'"), std::string::npos);
    EXPECT_EQ(packaged.find("cp "), std::string::npos) << packaged;
}

}  // namespace

// The console's words for the procedure's facts: what each problem and each
// reason of a failed transfer says, where it happened, and what the mouse
// holds afterwards.
namespace {

StepFailure FailureAt(UpdateStep step, Problem problem, const std::string& library = "")
{
    StepFailure failure;
    failure.step = step;
    failure.problem = problem;
    failure.libraryMessage = library;
    return failure;
}

TEST(ConsoleWords, SayEachProblemWithItsNumbers)
{
    const struct {
        UpdateStep step;
        Problem problem;
        const char* text;
    } cases[] = {
        {UpdateStep::Connect, Problem::CountFailed, "counting the devices failed"},
        {UpdateStep::Connect, Problem::NoMouse, "no mouse in update mode is connected"},
        {UpdateStep::Connect, Problem::SeveralMice, "2 mice in update mode: connect only the one to update"},
        {UpdateStep::Connect, Problem::PipesNotOpened, "the mouse was found but its pipes could not be opened"},
        {UpdateStep::ReadVersion, Problem::NoVersion, "the mouse reported no firmware version"},
        {UpdateStep::ReadNewVersion, Problem::NoVersion, "the mouse reported no firmware version after the update"},
        {UpdateStep::QueryWriteable, Problem::NotWriteable, "the mouse does not take firmware writes"},
        {UpdateStep::QueryWriteable, Problem::WriteQueryFailed, "the write query failed"},
        {UpdateStep::Initialise, Problem::InitialisationFailed, "the initialisation could not be sent or answered"},
        {UpdateStep::Initialise, Problem::InitialisationRefused, "the mouse answered 2 to the initialisation, not 1 (ready)"},
        {UpdateStep::InitWrite, Problem::WriteInitFailed, "sending the write initialisation failed (5 of 12 bytes sent)"},
        {UpdateStep::WriteChunk, Problem::ChunkShort, "the mouse took only 5 of 12 bytes"},
        {UpdateStep::WriteChunk, Problem::ChunkFailed, "the write of 12 bytes failed"},
        {UpdateStep::ReadChunkAck, Problem::AckShort, "the acknowledgement brought 5 of 12 bytes"},
        {UpdateStep::ReadChunkAck, Problem::AckEmpty, "the acknowledgement was an empty transfer"},
        {UpdateStep::ReadChunkAck, Problem::AckUnread, "the acknowledgement could not be read"},
        {UpdateStep::Update, Problem::UpdateCommandFailed, "sending the update command failed (5 of 12 bytes sent)"},
        {UpdateStep::CheckNewVersion, Problem::VersionMismatch, "the mouse reports version 1.05, the image is version 1.06"},
    };
    for (const auto& c : cases) {
        StepFailure failure = FailureAt(c.step, c.problem);
        failure.devices = 2;
        failure.answer = 2;
        failure.moved = 5;
        failure.asked = 12;
        failure.reportedVersion = 1.05;
        EXPECT_EQ(FailureText(failure, ClassifyFailure(failure, false), "1.06"), c.text) << ProblemKey(c.problem);
    }
}

// The reason in the library's message comes before the problem: words
// first, the code only in the detail.
// The console keeps the words scripts match: the check's verdicts as the
// files give them, each with the name, the line and the numbers.
TEST(ConsoleWords, SayEachImageDefectAsScriptsReadIt)
{
    const std::string header = Record(0, 0, AsBytes("QVFW 1.06"));
    const std::string data = Record(1, 0x100, {1, 2, 3, 4});
    const std::string end = Record(9, 0);
    std::string checksum = Lines({header, data, end});
    checksum.replace(checksum.find('\n', checksum.find('\n') + 1) - 2, 2, "FE");
    const struct {
        std::string text;
        std::string said;
    } cases[] = {
        {checksum, "x.s19:2: checksum is 0x" + data.substr(data.size() - 2) + ", the record says 0xFE"},
        {Lines({header, data}), "x.s19:3: no termination record"},
        {Lines({data, header, end}), "x.s19:1: first record is S1, not an S0 header"},
        {Lines({header, "S1070100zz0304EE", end}), "x.s19:2: 'z' in column 9 is not a hex digit"},
        {Lines({header, data, Record(5, 2), end}), "x.s19:3: count record says 2 data records, the file has 1"},
        {Lines({Record(0, 0, AsBytes("firmware")), data, end}),
         "x.s19:1: the header does not name a version as \"QVFW <version>\""},
        {Lines({Record(0, 0, AsBytes("QVFW beta")), data, end}),
         "x.s19:1: the header's version \"beta\" is not a number above 0, which is all the mouse can report"},
        {std::string(kMaximumImageBytes + 1, 'S'), "x.s19: 1048577 bytes, more than the mouse takes (1 MiB)"},
    };
    for (const auto& c : cases) {
        const ImageCheck check = CheckImage("x.s19", AsBytes(c.text));
        ASSERT_FALSE(check.ok) << c.said;
        EXPECT_EQ(ImageFaultText(check.fault), c.said);
    }
    ImageFault unreadable;
    unreadable.defect = ImageDefect::Unreadable;
    unreadable.name = "/x.s19";
    unreadable.systemText = "Permission denied";
    EXPECT_EQ(ImageFaultText(unreadable), "/x.s19: cannot read the file: Permission denied");
    ImageFault large;
    large.defect = ImageDefect::TooLarge;
    large.name = "/dev/zero";
    EXPECT_EQ(ImageFaultText(large), "/dev/zero: larger than 1 MiB (1048576 bytes), the most the mouse takes");

    const struct {
        ExportDefect defect;
        const char* setting;
        const char* said;
    } exports[] = {
        {ExportDefect::TemporaryFolderUnusable, "TMPDIR=/gone",
         "the temporary folder is not usable (TMPDIR=/gone): No such file or directory"},
        {ExportDefect::TemporaryFolderUnusable, "", "the temporary folder is not usable: No such file or directory"},
        {ExportDefect::CannotCreateFolder, "", "cannot create a folder in the temporary folder /t: No such file or directory"},
        {ExportDefect::CannotEnterFolder, "", "cannot enter /t: No such file or directory"},
        {ExportDefect::LibraryFailed, "", "the library could not export its embedded image"},
        {ExportDefect::CannotRead, "", "cannot read the exported image: No such file or directory"},
        {ExportDefect::TooLarge, "", "cannot read the exported image: larger than 16 MiB"},
    };
    EXPECT_EQ(LoadFaultText({LoadDefect::CannotLoad, "C:\\Q\\Quorvel.dll", "Access is denied.", ""}),
              "cannot load C:\\Q\\Quorvel.dll: Access is denied.");
    EXPECT_EQ(LoadFaultText({LoadDefect::NoExport, "C:\\Q\\Quorvel.dll", "", "ExportFile"}),
              "Quorvel.dll has no export ExportFile");
    for (const auto& c : exports) {
        ExportResult exported;
        exported.defect = c.defect;
        exported.setting = c.setting;
        exported.folder = "/t";
        exported.systemText = "No such file or directory";
        EXPECT_EQ(ExportFaultText(exported), c.said);
    }
}

TEST(ConsoleWords, SayTheReasonOfAFailedTransferInTheWordsOfAMouse)
{
    const struct {
        UpdateStep step;
        const char* library;
        const char* text;
    } cases[] = {
        {UpdateStep::ReadChunkAck, "ReadPipe failed with error 996: x", "the mouse did not answer within 2 s"},
        {UpdateStep::WriteChunk, "WritePipe failed with error 996: x", "the mouse did not take the data within 2 s"},
        {UpdateStep::ReadVersion, "WritePipe failed with error 996: x", "the mouse did not take the data within 2 s"},
        // A reply is given up after three waits that brought nothing.
        {UpdateStep::ReadVersion, "ReadPipe failed with error 996: x", "the mouse did not answer within 6 s"},
        {UpdateStep::Initialise, "ReadPipe failed with error 996: x", "the mouse did not answer within 6 s"},
        {UpdateStep::ReadNewVersion, "ReadPipe failed with error 996: x", "the mouse did not answer within 6 s"},
        {UpdateStep::ReadChunkAck, "ReadPipe failed with error 121: x",
         "the mouse did not answer within the driver's time limit"},
        {UpdateStep::WriteChunk, "WritePipe failed with error 1167: x", "the mouse was disconnected"},
        {UpdateStep::ReadChunkAck, "ReadPipe failed with error 23: x", "the data was damaged on the way (CRC error)"},
        {UpdateStep::WriteChunk, "WritePipe failed with error 31: x", "the mouse or its driver reported a failure"},
        {UpdateStep::ReadChunkAck, "ReadPipe failed with error 995: x", "the transfer was cancelled"},
        {UpdateStep::ReadChunkAck, "ReadPipe failed with error 87: x", "the acknowledgement could not be read"},
    };
    for (const auto& c : cases) {
        const StepFailure failure =
            FailureAt(c.step, c.step == UpdateStep::WriteChunk   ? Problem::ChunkFailed
                              : c.step == UpdateStep::ReadChunkAck ? Problem::AckUnread
                              : c.step == UpdateStep::Initialise   ? Problem::InitialisationFailed
                                                                   : Problem::NoVersion,
                      c.library);
        const FailureFacts facts = ClassifyFailure(failure, false);
        const std::string text = FailureText(failure, facts, "1.06");
        EXPECT_EQ(text, c.text) << c.library;
        EXPECT_EQ(text.find("failed with error"), std::string::npos);
        EXPECT_EQ(DetailText(failure, facts), std::string("library message: ") + c.library);
    }
}

TEST(ConsoleWords, SayWhyABlockingRunHasNoLibraryMessage)
{
    const StepFailure failure = FailureAt(UpdateStep::ReadChunkAck, Problem::AckUnread);
    EXPECT_NE(DetailText(failure, ClassifyFailure(failure, true)).find("run without --blocking"), std::string::npos);
    EXPECT_EQ(DetailText(failure, ClassifyFailure(failure, false)), "");
    const StepFailure refused = FailureAt(UpdateStep::Initialise, Problem::InitialisationRefused);
    EXPECT_EQ(DetailText(refused, ClassifyFailure(refused, true)), "") << "the mouse answered; nothing failed to record";
}

TEST(ConsoleWords, SayWhereAStepFailed)
{
    StepFailure chunk = FailureAt(UpdateStep::ReadChunkAck, Problem::AckUnread);
    chunk.chunk = 3;
    EXPECT_EQ(WhereText(chunk, 85), "step 6, reading the acknowledgement of chunk 3 of 85");
    EXPECT_EQ(WhereText(FailureAt(UpdateStep::Update, Problem::UpdateCommandFailed), 85),
              "step 7, sending the update command");
    chunk.step = UpdateStep::WriteChunk;
    chunk.chunk = 21;
    EXPECT_EQ(StoppedWhereText(chunk, 85), "during step 6, before chunk 21 of 85");
    chunk.chunk = 1;
    EXPECT_EQ(StoppedWhereText(chunk, 85), "before step 6, writing chunk 1 of 85");
    EXPECT_EQ(StoppedWhereText(FailureAt(UpdateStep::Update, Problem::Interrupted), 85),
              "before step 7, sending the update command");
    EXPECT_EQ(InfoFailureText(FailureAt(UpdateStep::Connect, Problem::NoMouse), {}),
              "info failed at step 1, connecting to the mouse: no mouse in update mode is connected");
}
// Wherever an update ends, what the mouse now needs, in the console's words.
TEST(ConsoleWords, SayWhatTheMouseNeedsWhereverAnUpdateEnds)
{
    const std::string replug = "unplug it, plug it in again in update mode, then run the update again";
    const struct {
        UpdateStep step;
        bool stopped;
        std::string said;
    } cases[] = {
        {UpdateStep::Connect, true, "nothing was written: the mouse keeps its firmware; run the update again"},
        {UpdateStep::InitWrite, true,
         "nothing was written: the mouse keeps its firmware (version 1.05); run the update again"},
        {UpdateStep::Initialise, false, "nothing was written: the mouse keeps its firmware (version 1.05); check that "
                                        "it is plugged in and in update mode, then run the update again"},
        {UpdateStep::InitWrite, false, replug},
        {UpdateStep::WriteChunk, true, "the mouse keeps its old firmware (version 1.05), but takes everything sent to "
                                       "it as image data and answers no query until it is unplugged: " + replug},
        {UpdateStep::ReadChunkAck, false, replug},
        {UpdateStep::Update, true, "every chunk was sent, but the mouse was not told to commit the image: it keeps "
                                   "its old firmware (version 1.05); run the update again"},
        {UpdateStep::Update, false,
         "the mouse may have committed the new firmware (version 1.06) or may still run the old one (version 1.05): "
         "unplug it, plug it in again in update mode, then run 'quorvel-update info' to see which; if it does not "
         "report 1.06, run the update again"},
        {UpdateStep::ReadUpdateAck, false, "may have committed"},
        {UpdateStep::CheckNewVersion, false, "the mouse did not take the image and keeps the firmware it reports"},
    };
    for (const auto& c : cases) {
        const StepFailure failure = FailureAt(c.step, c.stopped ? Problem::Interrupted : Problem::AckUnread);
        const std::string old = c.step == UpdateStep::Connect ? "" : "1.05";
        const std::string state = MouseStateText(failure, ClassifyFailure(failure, false), old, "1.06");
        EXPECT_NE(state.find(c.said), std::string::npos)
            << FactsOf(c.step).key << (c.stopped ? " stopped: " : " failed: ") << state;
    }
    // Gone while it took data: plugged in again, it starts afresh.
    const StepFailure vanished =
        FailureAt(UpdateStep::WriteChunk, Problem::ChunkFailed, "WritePipe failed with error 1167: x");
    EXPECT_EQ(MouseStateText(vanished, ClassifyFailure(vanished, false), "1.05", "1.06"),
              "the mouse keeps its old firmware (version 1.05); plug it in again in update mode, then run the update "
              "again");
    // Gone before anything was written: it needs plugging in, not checking.
    const StepFailure unplugged =
        FailureAt(UpdateStep::ReadVersion, Problem::NoVersion, "ReadPipe failed with error 1167: x");
    EXPECT_EQ(MouseStateText(unplugged, ClassifyFailure(unplugged, false), "", "1.06"),
              "nothing was written: the mouse keeps its firmware; plug it in again in update mode, then run the "
              "update again");
    EXPECT_EQ(InfoAdviceText(unplugged, ClassifyFailure(unplugged, false)),
              "plug it in again in update mode, then run the command again");
    // A mouse silent before anything was written may be one left taking data.
    const StepFailure silent = FailureAt(UpdateStep::ReadVersion, Problem::NoVersion, "ReadPipe failed with error 996: x");
    const FailureFacts facts = ClassifyFailure(silent, false);
    EXPECT_NE(MouseStateText(silent, facts, "", "1.06").find(replug), std::string::npos);
    EXPECT_NE(InfoAdviceText(silent, facts).find("unplug it, plug it in again in update mode, then run the command again"),
              std::string::npos);
    const StepFailure none = FailureAt(UpdateStep::Connect, Problem::NoMouse);
    EXPECT_EQ(InfoAdviceText(none, ClassifyFailure(none, false)), "");
}

}  // namespace
