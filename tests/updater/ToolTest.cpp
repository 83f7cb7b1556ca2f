// The updater's commands run in-process on the simulated mouse and the
// virtual clock: what they print, their JSON document, their exit status.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "generated/quorvel_config.h"
#include "platform/posix/Bus.h"
#include "platform/posix/sim/Faults.h"
#include "platform/posix/sim/FirmwareModel.h"
#include "programs/quorvel-update/Console.h"
#include "programs/quorvel-update/DefectWords.h"
#include "programs/quorvel-update/Tool.h"
#include "programs/quorvel-update/UsbAdvice.h"
#include "programs/quorvel-update/Wrap.h"
#include "tests/updater/UpdaterTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The simulated mouse is the first device the tool attaches.
constexpr qvsim::DeviceId kMouse = 0;

// What one run of the tool left behind. The status starts at -1 so that a run whose result never
// arrived, such as a child that wrote nothing, does not look like a success.
struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Whether the arguments run a command that may talk to the mouse, and so
// take --sim.
bool ReachesTheMouse(const std::vector<std::string>& arguments)
{
    // The words are compared wherever they stand, not only in first place, so an operand spelled
    // exactly "check" or "export" would also keep --sim away. An empty argument list counts as
    // reaching the mouse: the tool then gets --sim alone and must answer "no command given".
    return std::none_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == "check" || argument == "export" || argument == "--version";
    });
}

// Runs the tool in this process. The caller's io supplies what a case varies (terminal, columns,
// interruption); the streams and the clock are overwritten here. The simulated mouse outlives the
// call, so a second RunIt in the same case meets the mouse as the first one left it.
ToolResult RunIt(const std::vector<std::string>& arguments, ToolIo io = {})
{
    CapturedStream out;
    CapturedStream err;
    io.out = out.File();
    io.err = err.File();
    // Timeouts of 2 s or 6 s then pass on the virtual clock and cost the test no waiting.
    io.realClock = false;
    ToolResult run;
    // On Linux the tool reaches USB unless told to simulate.
    std::vector<std::string> simulated;
    if (ReachesTheMouse(arguments)) {
        // --sim goes ahead of the case's own arguments, so it must be accepted before the command
        // word. A case that appends --json or a fault still ends with the arguments it wrote.
        simulated.push_back("--sim");
    }
    simulated.insert(simulated.end(), arguments.begin(), arguments.end());
    run.status = RunTool(simulated, io);
    run.out = out.Text();
    run.err = err.Text();
    return run;
}

// A run in a child process, on the library's state as this process has it
// now, so that one case can compare runs that each start afresh.
ToolResult RunInAChild(const std::vector<std::string>& arguments, const ToolIo& io = {})
{
    // Opened before the fork so that parent and child share it; a stream opened in the child would
    // be lost to the parent.
    CapturedStream carried;  // the child's result, as the child left it
    const pid_t child = fork();
    if (child == 0) {
        const ToolResult run = RunIt(arguments, io);
        // The two texts may hold line ends themselves, so the size of the first is sent ahead to
        // mark where the second starts. %s stops at a zero byte, so the runs made this way must
        // print text.
        std::fprintf(carried.File(), "%d\n%zu\n%s%s", run.status, run.out.size(), run.out.c_str(), run.err.c_str());
        std::fflush(carried.File());
        // Leaves without the exit handlers and without flushing the stdio buffers copied from the
        // parent, which would otherwise be written twice. That is why the result is flushed by
        // hand just before.
        _exit(0);
    }
    int wait = 0;
    waitpid(child, &wait, 0);
    // Catches a crash in the child, which would otherwise show only as odd or empty output.
    EXPECT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0);
    const std::string text = carried.Text();
    std::istringstream in(text);
    ToolResult run;
    size_t outSize = 0;
    in >> run.status >> outSize;
    // The body begins after the second line end. For "0\n3\nab\nc" the line ends are at 1 and 3,
    // so the body starts at 4: three characters, "ab\n", are the output and "c" is the error text.
    // With no text at all both searches give npos, npos + 1 wraps to 0, and both parts come out
    // empty.
    const size_t body = text.find('\n', text.find('\n') + 1) + 1;
    run.out = text.substr(body, outSize);
    run.err = text.substr(body + outSize);
    return run;
}

// Runs the tool as if on a terminal of a fixed width. The width is handed over as a function
// because the tool asks for it again as it goes, which the resize case relies on.
ToolResult OnTerminal(const std::vector<std::string>& arguments, int columns)
{
    ToolIo io;
    io.terminal = true;
    io.columns = [columns] { return columns; };
    return RunIt(arguments, io);
}

// The environment that RunIt's --sim gives the library, set ahead of it so
// that a case can attach devices of its own beside the tool's mouse (which
// the bus attaches first, as device 0).
void ChooseTheToolsSimulation()
{
    // The last argument replaces a value the shell may already have set. This has to happen before
    // the first Attach of a case, since the bus is picked from the environment when it is first
    // used.
    setenv("QUORVEL_BUS", "sim", 1);
    setenv("QUORVEL_SIM_CLOCK", "virtual", 1);
}

// Parses the output as one document on one line. Both checks let the case go on after a failure,
// so the caller may get an empty object; reading a key with [] then adds a null entry instead of
// crashing, and the following checks fail with their own messages.
JsonObject OnlyJson(const ToolResult& run)
{
    JsonObject object;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_TRUE(ParseFlatJson(run.out.substr(0, run.out.find('\n')), &object)) << run.out;
    return object;
}

// Counts occurrences, overlapping ones included, because the search resumes one character after
// the last hit: "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// An image file of the test's own, in the test's temporary folder.
std::string ImageFile(const std::string& version, size_t size = kTestImageSize)
{
    // Cases run side by side in processes of their own: a name of each one's.
    const std::string path = ::testing::TempDir() + "image-" + version + "-" + std::to_string(getpid()) + ".s19";
    // The version goes into the bytes as well as the name, so two images of different versions in
    // one case do not overwrite each other, while a second one of the same version replaces the
    // first.
    const std::vector<uint8_t> bytes = SampleImageBytes(size, version);
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

// A file that cannot be opened reads as an empty string, so a comparison with "kept" fails for a
// missing file just as it does for a changed one.
std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every outcome of flash: its exit status, its error code, the words it
// leads with, and what reached the mouse.
struct FlashCase {
    const char* name;
    std::vector<std::string> arguments;  // after "flash --json"; "@1.05" is an image of that version
    int status;
    const char* error;     // empty: success
    const char* message;   // part of "message"
    bool verified;
    bool updateSent;       // the update command reached the mouse
    const char* said = "";  // part of stderr that the document leaves to the tool
};

const FlashCase kFlashCases[] = {
    {"Newer", {}, 0, "", "firmware updated: version 1.05 -> 1.06", true, true},
    {"SameVersion", {"@1.05"}, 3, "same-version", "already runs 1.05", false, false,
     "already runs 1.05; --allow-reinstall to write it anyway"},
    {"SameVersionDamagedReinstall", {"@1.05", "--allow-reinstall", "--sim-fault", "corrupt-chunk"}, 4, "unverified",
     "every chunk and the update were acknowledged", false, true},
    {"SameVersionReinstall", {"@1.05", "--allow-reinstall"}, 4, "unverified", "cannot confirm the commit", false, true},
    {"OlderVersion", {"@1.00"}, 3, "older-version", "version 1.00 is older than the mouse's 1.05", false, false,
     "version 1.00 is older than the mouse's 1.05; --allow-older to write it anyway"},
    {"OlderAllowed", {"@1.00", "--allow-older"}, 0, "", "version 1.05 -> 1.00", true, true},
    {"WrittenAsTheImageWritesIt", {"@2.00"}, 0, "", "version 1.05 -> 2.00", true, true},
    {"DryRun", {"--dry-run"}, 0, "", "dry run: the mouse runs version 1.05 and takes firmware writes", false, false},
    {"DryRunOfTheSameVersion", {"@1.05", "--dry-run"}, 3, "same-version", "already runs 1.05", false, false},
    {"Directory", {"/"}, 1, "io-error", "/: cannot read the file: Is a directory", false, false},
    {"Missing", {"/nonexistent.s19"}, 1, "io-error", "/nonexistent.s19: cannot read the file: No such file or directory",
     false, false},
    {"DevZero", {"/dev/zero"}, 3, "image-refused", "larger than 1 MiB", false, false},
    {"Timeout", {"--sim-fault", "drop-reply"}, 1, "timeout",
     "reading the acknowledgement of chunk 2 of 85: the mouse did not answer within 2 s", false, false},
    {"TimeoutBlocking", {"--sim-fault", "drop-reply", "--blocking"}, 1, "transfer-failed",
     "reading the acknowledgement of chunk 2 of 85: the acknowledgement could not be read", false, false},
    {"StallOverlapped", {"--sim-fault", "stall"}, 1, "timeout", "the mouse did not take the data within 2 s", false,
     false},
    {"Unplugged", {"--sim-fault", "vanish"}, 1, "transfer-failed", "writing chunk 2 of 85: the mouse was disconnected",
     false, false},
    {"RefusedInitialisation", {"--sim-fault", "refuse-init"}, 1, "refused", "answered 0 to the initialisation", false,
     false},
    {"KeepsItsVersion", {"--sim-fault", "corrupt-chunk"}, 1, "version-mismatch", "reports version 1.05", false, true},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FlashCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const FlashCase& c, std::ostream* out)
{
    *out << c.name;
}

// Carries one row of the table per test. Since each test runs in a process of its own, the writes
// counted at the end belong to that row's run alone.
class FlashOutcome : public ::testing::TestWithParam<FlashCase> {};

TEST_P(FlashOutcome, HasItsStatusItsErrorCodeAndOneDocument)
{
    const FlashCase& c = GetParam();
    std::vector<std::string> arguments = {"flash", "--json"};
    for (const std::string& argument : c.arguments) {
        arguments.push_back(argument[0] == '@' ? ImageFile(argument.substr(1)) : argument);
    }
    const ToolResult run = RunIt(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    JsonObject json = OnlyJson(run);
    EXPECT_EQ(json["schema"].text, "1");
    EXPECT_EQ(json["command"].text, "flash");
    EXPECT_EQ(json["ok"].text, c.status == 0 ? "true" : "false");
    EXPECT_EQ(json["error"].kind, *c.error ? JsonValue::String : JsonValue::Null);
    EXPECT_EQ(json["error"].text, c.error);
    EXPECT_NE(json["message"].text.find(c.message), std::string::npos) << json["message"].text;
    // The sentence of every report names no option; the tool's own line does.
    EXPECT_EQ(json["message"].text.find("--"), std::string::npos) << json["message"].text;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(json["verified"].text, c.verified ? "true" : "false");
    for (const char* key : {"oldVersion", "newVersion", "imageVersion", "bytesSent", "chunks", "step", "library"}) {
        EXPECT_EQ(json.count(key), 1u) << key;
    }
    // Only a verified run ever says "updated".
    EXPECT_EQ(run.err.find("updated"), std::string::npos) << run.err;
    EXPECT_EQ(json["message"].text.find("updated") != std::string::npos, c.verified);

    bool updateSent = false;
    for (const qvsim::Bytes& write : qvsim::Writes(kMouse)) {
        updateSent |= write.size() == 12 && write[0] == 21;
    }
    EXPECT_EQ(updateSent, c.updateSent);
}

INSTANTIATE_TEST_SUITE_P(, FlashOutcome, ::testing::ValuesIn(kFlashCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The mouse vanishes at chunk 2. The document and stderr must both lead with the tool's own words
// and give the library's text separately, as a detail.
TEST(FlashCommand, ShowsTheLibrarysMessageAsTheDetailOfPlainWords)
{
    const ToolResult run = RunIt({"flash", "--json", "--sim-fault", "vanish"});
    JsonObject json = OnlyJson(run);
    EXPECT_EQ(json["step"].text, "write-chunk");
    EXPECT_EQ(json["chunk"].text, "2");
    EXPECT_EQ(json["oldVersion"].text, "1.05");
    // The run ended before the version could be read back, so there is no new version to report;
    // the old one was read before the writing began.
    EXPECT_EQ(json["newVersion"].kind, JsonValue::Null);
    EXPECT_EQ(json["library"].text, "WritePipe failed with error 1167: The device is not connected.");
    EXPECT_NE(json["state"].text.find("keeps its old firmware (version 1.05)"), std::string::npos);
    // The two lines are searched as one string, which also fixes their order: the plain words
    // first and the library's message directly after them.
    EXPECT_NE(run.err.find("update failed at step 6, writing chunk 2 of 85: the mouse was disconnected\n"
                           "quorvel-update: library message: WritePipe failed with error 1167"),
              std::string::npos)
        << run.err;
}

// A stall in blocking mode leaves the tool with no library message to show, so it must say so and
// name the mode that does record one.
TEST(FlashCommand, InBlockingModeSaysThatTheLibraryRecordsNoMessage)
{
    const ToolResult run = RunIt({"flash", "--blocking", "--sim-fault", "stall"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_NE(run.err.find("in blocking mode the library records no message"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("run without --blocking (the default overlapped mode)"), std::string::npos);
}

TEST(FlashCommand, RefusesSeveralMice)
{
    // Comes before the Attach below, which would otherwise pick a bus without the setting.
    ChooseTheToolsSimulation();
    qvsim::FirmwareModel other;
    qvsim::AttachFirmwareModel(qvsim::Attach(), other);
    const ToolResult flash = RunIt({"flash", "--json"});
    EXPECT_EQ(flash.status, kExitFailed);
    JsonObject json = OnlyJson(flash);
    EXPECT_EQ(json["error"].text, "several-mice");
    EXPECT_EQ(json["devices"].text, "2");
    EXPECT_NE(flash.err.find("2 mice in update mode: connect only the one to update"), std::string::npos);
    EXPECT_NE(json["state"].text.find("nothing was written: unplug the other mice"), std::string::npos)
        << json["state"].text;
    // Not even a version query was sent. A dry run leaves two writes on the mouse, so an empty
    // list shows that the count is checked before the mouse is spoken to.
    EXPECT_TRUE(qvsim::Writes(kMouse).empty());
}

// The same two mice that make flash refuse are no failure for info, which changes nothing: it
// reads device 0 and warns that flash will refuse.
TEST(InfoCommand, CountsSeveralMiceAndReadsTheFirst)
{
    ChooseTheToolsSimulation();
    qvsim::FirmwareModel other;
    qvsim::AttachFirmwareModel(qvsim::Attach(), other);
    const ToolResult info = RunIt({"info"});
    EXPECT_EQ(info.status, kExitSuccess);
    EXPECT_NE(info.out.find("firmware version: 1.05\ntakes firmware writes: yes\nmice in update mode: 2 (this is the "
                            "first; flash refuses until only one is connected)\n"),
              std::string::npos)
        << info.out;
}

// The bar at each width: every redraw after \r exactly the width less three
// (the last column, and room for the echo of ^C), the last one ended by a
// line end before anything else is written.
class BarWidth : public ::testing::TestWithParam<int> {};

TEST_P(BarWidth, FitsTheTerminalAndEndsItsLine)
{
    const int columns = GetParam();
    // A narrow terminal meets a stall: its bar is closed before the failure.
    const ToolResult run = OnTerminal({"flash", columns == 40 ? "--sim-fault=stall" : "--json"}, columns);
    ASSERT_NE(run.err.find('\r'), std::string::npos) << run.err;
    for (size_t at = 0, next; at < run.err.size(); at = next + 1) {
        next = run.err.find('\n', at);
        next = next == std::string::npos ? run.err.size() : next;
        const std::string line = run.err.substr(at, next - at);
        if (line.empty() || line[0] != '\r') {
            EXPECT_EQ(line.find('\r'), std::string::npos) << line;
            continue;
        }
        for (size_t draw = 0; draw < line.size();) {
            const size_t end = std::min(line.find('\r', draw + 1), line.size());
            EXPECT_EQ(end - draw - 1, static_cast<size_t>(columns - 3)) << line.substr(draw + 1, end - draw - 1);
            draw = end;
        }
    }
    if (columns == 40) {
        EXPECT_NE(run.err.find("1%  3072/260580 bytes\nquorvel-update: update failed at step 6"), std::string::npos)
            << run.err;
    } else {
        EXPECT_NE(run.err.find("] 100%"), std::string::npos);
    }
}

// The test treats 40 as the stalled run, so removing that width from the list would also remove
// the check that a failure closes the bar.
INSTANTIATE_TEST_SUITE_P(, BarWidth, ::testing::Values(40, 80, 132));

// A terminal made narrower during the chunks: the line of the wider bar is
// blanked at the new width once, the next redraw, and every message after
// it, fits the width it has now.
TEST(FlashCommand, RedrawsTheBarAtTheWidthOfAResizedTerminal)
{
    ToolIo io;
    io.terminal = true;
    io.columns = [] { return qvsim::Writes(kMouse).size() < 4 + 40 ? 100 : 50; };
    const ToolResult run = RunIt({"flash"}, io);
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    std::vector<std::string> draws;
    std::string after;  // what follows the bar
    for (size_t at = run.err.find('\r'); at != std::string::npos; at = run.err.find('\r', at + 1)) {
        const size_t end = run.err.find_first_of("\r\n", at + 1);
        draws.push_back(run.err.substr(at + 1, end - at - 1));
        after = run.err.substr(end + 1);
    }
    ASSERT_GE(draws.size(), 3u) << run.err;
    EXPECT_EQ(draws.front().size(), 97u);
    EXPECT_EQ(draws.back().size(), 47u);
    const auto blank = std::find(draws.begin(), draws.end(), std::string(49, ' '));
    ASSERT_NE(blank, draws.end()) << run.err;
    EXPECT_TRUE(std::all_of(draws.begin(), blank, [](const std::string& draw) { return draw.size() == 97; }));
    EXPECT_TRUE(std::all_of(blank + 1, draws.end(), [](const std::string& draw) { return draw.size() == 47; }));
    ASSERT_NE(after.find("step 7: "), std::string::npos) << after;
    std::istringstream lines(after);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 50u) << line;
    }
}

// With io.terminal unset, progress comes as lines of their own, without carriage returns, which
// suits a log.
TEST(FlashCommand, WritesPlainProgressLinesWhenNotOnATerminal)
{
    const ToolResult plain = RunIt({"flash"});
    EXPECT_EQ(plain.status, kExitSuccess);
    EXPECT_EQ(plain.err.find('\r'), std::string::npos);
    EXPECT_NE(plain.err.find("progress:  50%"), std::string::npos) << plain.err;
    // The chunk count follows from the size: 84 chunks of 3072 bytes make 258048, and the
    // remaining 2532 bytes are chunk 85.
    EXPECT_NE(plain.err.find("progress: 100%  260580 of 260580 bytes, chunk 85 of 85"), std::string::npos);
    EXPECT_NE(plain.out.find("firmware updated: version 1.05 -> 1.06 (260580 bytes in 85 chunks"),
              std::string::npos) << plain.out;
}

TEST(FlashCommand, WarnsOnceBeforeItWritesAndSaysOnceThatTheMouseIsSimulated)
{
    const ToolResult run = RunIt({"flash"});
    const size_t warning = run.err.find("do not unplug the mouse or close the program until the update ends");
    // Fatal, so that the position compared below is a real one.
    ASSERT_NE(warning, std::string::npos) << run.err;
    // The warning has to be on the screen before step 4 is announced; after that it could come too
    // late to be read.
    EXPECT_LT(warning, run.err.find("step 4:"));
    EXPECT_EQ(Count(run.err, "do not unplug"), 1u);
    // Both streams are joined, so a note repeated on the other stream would be counted as well.
    EXPECT_EQ(Count(run.err + run.out, "simulated mouse"), 1u) << run.err;
}

TEST(FlashCommand, DryRunWritesNothingAndGivesNoWarning)
{
    const ToolResult dry = RunIt({"flash", "--dry-run"});
    EXPECT_EQ(dry.status, kExitSuccess);
    EXPECT_EQ(dry.err.find("do not unplug"), std::string::npos);
    EXPECT_NE(dry.out.find("Nothing was initialised or written."), std::string::npos);
    // The two writes are the queries a dry run needs, for the version and for whether firmware is
    // accepted. A full run sends two more before its first chunk.
    EXPECT_EQ(qvsim::Writes(kMouse).size(), 2u);
}

// A stop asked for after the first chunks: the chunk in progress finishes,
// the run says where it stopped and what the mouse holds, exits 130.
TEST(FlashCommand, StopsBeforeTheNextChunkWhenInterrupted)
{
    ToolIo io;
    bool caught = false;
    io.catchInterrupt = [&] { caught = true; };
    // Asked for while chunk 11 is on its way: the run stops before chunk 12.
    io.interrupted = [] { return qvsim::Writes(kMouse).size() >= 4 + 11; };
    const ToolResult run = RunIt({"flash", "--json"}, io);
    EXPECT_TRUE(caught);
    EXPECT_EQ(run.status, kExitInterrupted);
    JsonObject json = OnlyJson(run);
    EXPECT_EQ(json["error"].text, "interrupted");
    EXPECT_EQ(json["step"].text, "write-chunk");
    EXPECT_EQ(json["chunk"].text, "12");
    EXPECT_EQ(json["bytesSent"].text, std::to_string(11 * 3072));
    EXPECT_NE(json["state"].text.find("keeps its old firmware (version 1.05)"), std::string::npos);
    EXPECT_NE(run.err.find("interrupted during step 6, before chunk 12 of 85 (33792 of 260580 bytes sent"),
              std::string::npos)
        << run.err;
    const std::vector<qvsim::Bytes> writes = qvsim::Writes(kMouse);
    EXPECT_EQ(writes.size(), 4u + 11u);
    EXPECT_EQ(writes.back().size(), 3072u);
}

// Stopped in the data phase, the mouse takes the next run's queries as data:
// the run after the stop fails, and both say that the mouse must be plugged
// in again first.
TEST(FlashCommand, AfterAStopWhileWritingTheNextRunIsToldToPlugTheMouseInAgain)
{
    // The runs of this case must share one process: the second and third depend on the simulated
    // mouse still waiting for data from the first.
    ToolIo io;
    io.interrupted = [] { return qvsim::Writes(kMouse).size() >= 4 + 11; };
    const ToolResult stopped = RunIt({"flash", "--json"}, io);
    EXPECT_EQ(stopped.status, kExitInterrupted);
    EXPECT_NE(OnlyJson(stopped)["state"].text.find("unplug it, plug it in again in update mode, then run the update"),
              std::string::npos)
        << stopped.err;

    // Info sends its version query into the unfinished data phase. The mouse swallows it as image
    // data and does not answer, so the read times out although no fault was asked for.
    const ToolResult info = RunIt({"info", "--json"});
    EXPECT_EQ(info.status, kExitFailed);
    JsonObject json = OnlyJson(info);
    EXPECT_EQ(json["error"].text, "timeout");
    EXPECT_EQ(json["step"].text, "read-version");
    EXPECT_NE(info.err.find("unplug it, plug it in again in update mode"), std::string::npos) << info.err;
    // A new flash does not get the mouse out of that phase either, so its advice has to be the
    // same.
    const ToolResult flash = RunIt({"flash", "--json"});
    EXPECT_EQ(flash.status, kExitFailed);
    EXPECT_NE(OnlyJson(flash)["state"].text.find("unplug it, plug it in again in update mode"), std::string::npos);
}

TEST(FlashCommand, QuietSaysNothingOnSuccess)
{
    const ToolResult quiet = RunIt({"flash", "-q"});
    EXPECT_EQ(quiet.status, kExitSuccess);
    // Also rules out the note that the mouse is simulated, which a run without -q does print.
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
}

TEST(FlashCommand, QuietShowsTheErrorsOnly)
{
    const ToolResult failing = RunIt({"flash", "-q", "--sim-fault", "vanish"});
    EXPECT_NE(failing.err.find("update failed at step 6"), std::string::npos);
    EXPECT_EQ(failing.err.find("step 1:"), std::string::npos);
    // The stem "simulat" covers "simulated" as well as "simulation".
    EXPECT_EQ(failing.err.find("simulat"), std::string::npos);
}

TEST(FlashCommand, VerboseTracesEveryLibraryCallWithItsMessage)
{
    const ToolResult run = RunIt({"flash", "-v", "--sim-fault", "drop-reply"});
    // The last entry spans two lines on purpose: the library's message has to stand directly below
    // the call that failed, not somewhere later in the trace.
    for (const char* call : {"call QueryNumberOfDevices() = 1\n", "call GetTheDevice() = 1\n",
                             "call GetFirmwareVersion() = 1.05\n", "call IsWriteable() = 1\n",
                             "call SendInitFWCommand(260580, 0x8D898601) = 1\n",
                             "call InitWriteFirmware(&260580, 3072, &written) = 1, written 12\n",
                             "call WriteFirmware(3072, data, &written) = 1, written 3072\n",
                             "call ReadFirmware(&read) = 1, read 12\n", "call ReadFirmware(&read) = 0, read 0\n"
                             "quorvel-update:   library message: ReadPipe failed with error 996"}) {
        EXPECT_NE(run.err.find(call), std::string::npos) << call << "\n" << run.err;
    }
    // The fault loses the reply to chunk 2, so exactly two chunks go out: no third one, and no
    // second attempt at chunk 2.
    EXPECT_EQ(Count(run.err, "call WriteFirmware("), 2u);
}

// The unusable temporary folders of these tests lie in /proc, where no one,
// root included, can make them exist.
TEST(FlashCommand, AnUnusableTemporaryFolderIsAFailureWithItsReason)
{
    setenv("TMPDIR", "/proc/nonexistent-temporary-folder", 1);
    const ToolResult run = RunIt({"flash", "--json"});
    EXPECT_EQ(run.status, kExitFailed);
    JsonObject json = OnlyJson(run);
    EXPECT_EQ(json["error"].text, "io-error");
    EXPECT_NE(json["message"].text.find("(TMPDIR=/proc/nonexistent-temporary-folder): "), std::string::npos)
        << json["message"].text;
    EXPECT_TRUE(qvsim::Writes(kMouse).empty());
}

// The parameter is true for blocking mode and false for the default overlapped mode. Apart from
// the "mode" field both must give the same answers.
class InfoInModes : public ::testing::TestWithParam<bool> {};

TEST_P(InfoInModes, PrintsTheVersionTheAnswerAndTheCount)
{
    std::vector<std::string> arguments = {"info", "--json"};
    if (GetParam()) {
        arguments.push_back("--blocking");
    }
    const ToolResult run = RunIt(arguments);
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    JsonObject json = OnlyJson(run);
    EXPECT_EQ(json["command"].text, "info");
    EXPECT_EQ(json["mode"].text, GetParam() ? "blocking" : "overlapped");
    EXPECT_EQ(json["version"].text, "1.05");
    EXPECT_EQ(json["writeable"].text, "true");
    EXPECT_EQ(json["devices"].text, "1");
    EXPECT_EQ(json["simulated"].text, "true");
}

INSTANTIATE_TEST_SUITE_P(, InfoInModes, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Blocking" : "Overlapped"); });

// Reading the version has a longer limit, 6 s, than the 2 s for a chunk, and the message has to
// name the right one.
TEST(InfoCommand, FailsInWordsWhenTheMouseDoesNotAnswer)
{
    const ToolResult run = RunIt({"info", "--json", "--sim-fault", "no-version"});
    EXPECT_EQ(run.status, kExitFailed);
    JsonObject json = OnlyJson(run);
    EXPECT_EQ(json["error"].text, "timeout");
    EXPECT_EQ(json["step"].text, "read-version");
    EXPECT_NE(run.err.find("info failed at step 2, reading the firmware version: the mouse did not answer within 6 s"),
              std::string::npos)
        << run.err;
}

// The tool's mouse with a plan of the test's own on its transfers (the
// version query is the first, the write query the second), in place before
// the tool's first call.
void PlanTheToolsMouse(const qvsim::FaultPlan& plan)
{
    ChooseTheToolsSimulation();
    static qvsim::FirmwareModel model;
    qvsim::AttachFaultyFirmwareModel(kMouse, model, plan);
}

// The write query's 0: the mouse's "no" is an answer (status 0), a query
// that failed is a failure with its reason, and either way the version it
// read is what the mouse runs.
struct WriteQueryCase {
    const char* name;
    std::vector<std::string> arguments;  // after "info"
    qvsim::FaultPlan plan;
    int status;
    const char* error;    // empty: none
    const char* library;  // part of "library"; empty: null
    std::vector<std::string> said;  // on stdout for a success, on stderr for a failure
};

const std::string kQueryFailed = "info failed at step 3, asking whether the mouse takes firmware writes: ";

const WriteQueryCase kWriteQueryCases[] = {
    // The reply's "yes" (1, at byte 4) turned into a "no".
    {"AnswersNo", {}, {{{.kind = qvsim::FaultKind::CorruptReply, .transfer = 1, .offset = 4, .mask = 0x01}}}, 0, "",
     "", {"firmware version: 1.05\ntakes firmware writes: no\n"}},
    {"NeverAnswers", {"--sim-fault", "no-write-reply"}, {}, 1, "timeout", "ISsupportedCommand failed with error 996",
     {kQueryFailed + "the mouse did not answer within 6 s\n",
      "quorvel-update: library message: ISsupportedCommand failed with error 996",
      "quorvel-update: firmware version: 1.05\n", "answers no query until it is unplugged"}},
    {"NeverAnswersBlocking", {"--blocking", "--sim-fault", "no-write-reply"}, {}, 1, "timeout",
     "ISsupportedCommand failed with error 121",
     {kQueryFailed + "the mouse did not answer within the driver's time limit\n",
      "quorvel-update: firmware version: 1.05\n"}},
    {"UnpluggedDuringTheQuery", {}, {{{.kind = qvsim::FaultKind::Vanish, .transfer = 1}}}, 1, "transfer-failed",
     "IsSupportedCommand failed with error 1167",
     {kQueryFailed + "the mouse was disconnected\n", "quorvel-update: firmware version: 1.05\n"}},
};

void PrintTo(const WriteQueryCase& c, std::ostream* out)
{
    *out << c.name;
}

class InfoWriteQuery : public ::testing::TestWithParam<WriteQueryCase> {};

TEST_P(InfoWriteQuery, TellsANoFromAFailedQuery)
{
    const WriteQueryCase& c = GetParam();
    if (!c.plan.faults.empty()) {
        PlanTheToolsMouse(c.plan);
    }
    std::vector<std::string> arguments = {"info"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolResult words = RunInAChild(arguments);
    arguments.push_back("--json");
    const ToolResult machine = RunInAChild(arguments);

    EXPECT_EQ(words.status, c.status) << words.err;
    EXPECT_EQ(machine.status, c.status) << machine.err;
    for (const std::string& part : c.said) {
        EXPECT_NE((c.status == 0 ? words.out : words.err).find(part), std::string::npos) << words.out << words.err;
    }
    if (c.status != 0) {
        EXPECT_EQ(words.out, "") << "no answer printed for a query that failed";
    }
    JsonObject json = OnlyJson(machine);
    EXPECT_EQ(json["ok"].text, c.status == 0 ? "true" : "false");
    EXPECT_EQ(json["error"].text, c.error);
    EXPECT_EQ(json["version"].text, "1.05");
    EXPECT_EQ(json["writeable"].kind, c.status == 0 ? JsonValue::Bool : JsonValue::Null);
    EXPECT_EQ(json["writeable"].text, c.status == 0 ? "false" : "");
    EXPECT_EQ(json["step"].text, c.status == 0 ? "" : "query-writeable");
    EXPECT_EQ(json["library"].kind, *c.library ? JsonValue::String : JsonValue::Null);
    EXPECT_NE(json["library"].text.find(c.library), std::string::npos) << json["library"].text;
    if (c.status != 0) {
        EXPECT_NE(words.err.find("quorvel-update: " + json["message"].text + "\n"), std::string::npos)
            << json["message"].text;
        EXPECT_EQ(json["message"].text.rfind(kQueryFailed, 0), 0u) << json["message"].text;
    }
}

INSTANTIATE_TEST_SUITE_P(, InfoWriteQuery, ::testing::ValuesIn(kWriteQueryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Gives each case an empty folder of its own, so that whatever the tool leaves beside the exported
// file can be seen.
class ExportCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir);
        // A former process with the same number may have left a file here, which would turn a
        // first export into a replacement.
        fs::remove(path);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Must be declared before path, whose initialiser uses it: members are initialised in the
    // order of their declaration.
    std::string dir = ::testing::TempDir() + "export-test-" + std::to_string(getpid());
    std::string path = dir + "/exported.s19";
};

TEST_F(ExportCommand, WritesTheEmbeddedImageToTheFileNamed)
{
    const ToolResult run = RunIt({"export", path, "--json"});
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    JsonObject json = OnlyJson(run);
    EXPECT_EQ(json["imageVersion"].text, "1.06");
    // Compared with the size on disk, so a short write that was reported as complete would be
    // noticed.
    EXPECT_EQ(json["bytes"].text, std::to_string(fs::file_size(path)));
    EXPECT_TRUE(ReadImageFile(path).ok);
    // Nothing left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(ExportCommand, ReplacesAFileOnlyWithForceAndAFailureLeavesItWhole)
{
    std::ofstream(path) << "kept";
    const ToolResult refused = RunIt({"export", path, "--json"});
    EXPECT_EQ(refused.status, kExitFailed);
    JsonObject json = OnlyJson(refused);
    EXPECT_EQ(json["error"].text, "exists");
    EXPECT_EQ(json["message"].text, path + " exists; --force to replace it");
    EXPECT_EQ(FileText(path), "kept");

    setenv("TMPDIR", "/proc/nonexistent-temporary-folder", 1);
    EXPECT_EQ(RunIt({"export", path, "--force"}).status, kExitFailed);
    EXPECT_EQ(FileText(path), "kept");
    unsetenv("TMPDIR");

    EXPECT_EQ(RunIt({"export", path, "--force"}).status, kExitSuccess);
    EXPECT_TRUE(ReadImageFile(path).ok);
}

// --force replaces a regular file only; whatever else is at the path is
// refused, with or without it, and left as it was.
enum class Occupant { Fifo, Directory, Socket, Device, LinkToAFile, DanglingLink };

// One kind of thing that may already be at the export path, with the words the tool must use for
// it.
struct OccupantCase {
    const char* name;
    Occupant occupant;
    // Inserted verbatim into the expected message. For links it includes the target as the link
    // stores it, relative and not resolved.
    const char* is;  // what the message says it is
};

const OccupantCase kOccupants[] = {
    {"Fifo", Occupant::Fifo, "a FIFO"},
    {"Directory", Occupant::Directory, "a directory"},
    {"Socket", Occupant::Socket, "a socket"},
    {"Device", Occupant::Device, "a device"},
    {"LinkToAFile", Occupant::LinkToAFile, "a symbolic link (to target.s19)"},
    {"DanglingLink", Occupant::DanglingLink, "a symbolic link (to nowhere.s19)"},
};

void PrintTo(const OccupantCase& c, std::ostream* out)
{
    *out << c.name;
}

// ExportCommand already is a GoogleTest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ExportOnto : public ExportCommand, public ::testing::WithParamInterface<OccupantCase> {
protected:
    // Puts the occupant at `path`; false when this system cannot make it.
    bool Occupy(Occupant occupant)
    {
        // The branches that make a system call return its success, and a failure leaves errno for
        // the skip message of the test.
        switch (occupant) {
        case Occupant::Fifo: return mkfifo(path.c_str(), 0600) == 0;
        case Occupant::Directory: return mkdir(path.c_str(), 0700) == 0;
        case Occupant::Socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // A socket's path must fit the fixed array of the address together with its closing
            // zero, hence >= and not >. A long temporary folder can exceed it, and the case is
            // then skipped.
            if (path.size() >= sizeof address.sun_path) {
                return false;
            }
            // Copies no terminator; the zeroes from address{} provide it.
            path.copy(address.sun_path, path.size());
            // Stored before bind is tried, so that TearDown closes the socket even when bind
            // fails.
            socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
            return bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }
        // A device node of the test's own (the null device's numbers), never
        // one of the machine's: only root makes one.
        case Occupant::Device: return mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
        // The target gets known content, so that an export which wrote through the link would show
        // as a changed target.
        case Occupant::LinkToAFile:
            std::ofstream(dir + "/target.s19") << "kept";
            return symlink("target.s19", path.c_str()) == 0;
        case Occupant::DanglingLink: return symlink("nowhere.s19", path.c_str()) == 0;
        }
        return false;
    }
    void TearDown() override
    {
        // The base class is called last and by name, because this override hides it and the folder
        // would otherwise stay behind.
        if (socket_ >= 0) {
            close(socket_);
        }
        ExportCommand::TearDown();
    }
    // -1 means that no socket was opened, which is so for the other occupants.
    int socket_ = -1;
};

TEST_P(ExportOnto, IsRefusedWithOrWithoutForceAndLeftAsItWas)
{
    const OccupantCase& c = GetParam();
    // Making a device node needs root, so an ordinary user's run skips that case instead of
    // failing it.
    if (!Occupy(c.occupant)) {
        GTEST_SKIP() << "cannot make " << c.is << " here: " << std::strerror(errno);
    }
    struct stat before;
    // lstat looks at the link itself. stat would follow it, failing for the dangling link and
    // describing the target for the other.
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    // Both passes expect the same answer. A regular file without --force gives the code "exists"
    // and the hint to use --force; here that hint would mislead, so the code is "io-error" both
    // times.
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "--force" : "without --force");
        std::vector<std::string> arguments = {"export", path, "--json"};
        if (force) {
            arguments.push_back("--force");
        }
        const ToolResult run = RunIt(arguments);
        EXPECT_EQ(run.status, kExitFailed);
        JsonObject json = OnlyJson(run);
        EXPECT_EQ(json["error"].text, "io-error");
        EXPECT_EQ(json["message"].text, path + " is " + c.is +
                                            "; export writes a new file or, with --force, replaces a regular "
                                            "file, never anything else");
        struct stat after;
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        // The mode holds the type as well as the permissions, and an unchanged inode number shows
        // that the entry was not removed and made anew.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    if (c.occupant == Occupant::LinkToAFile) {
        EXPECT_EQ(FileText(dir + "/target.s19"), "kept");
    }
    // No file of the tool's left beside it.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        // Looks for the name of a working file instead of counting entries, since the LinkToAFile
        // case has two entries of its own, the link and its target.
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(, ExportOnto, ::testing::ValuesIn(kOccupants),
                         [](const auto& info) { return std::string(info.param.name); });

// The new file takes the replaced one's permissions, and as root its owner
// and group: a 0600 file does not become world-readable.
class ExportReplacing : public ExportCommand, public ::testing::WithParamInterface<mode_t> {};

TEST_P(ExportReplacing, KeepsThePermissionsAndAsRootTheOwner)
{
    // The 0444 case matters most for an ordinary user: such a file cannot be opened for writing,
    // so the export succeeds only by putting a new file in its place.
    const mode_t mode = GetParam();
    std::ofstream(path) << "old";
    // Set with chmod because the mode of a newly created file depends on the umask.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    const bool root = geteuid() == 0;
    if (root) {
        // Two different numbers, neither of them root's 0, so that a lost owner or a swap of owner
        // and group would show.
        ASSERT_EQ(chown(path.c_str(), 4242, 4343), 0);
    }
    const ToolResult run = RunIt({"export", path, "--force"});
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    EXPECT_TRUE(ReadImageFile(path).ok);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // Masks off the file type, which st_mode carries beside the permission bits.
    EXPECT_EQ(status.st_mode & 07777, mode);
    if (root) {
        EXPECT_EQ(status.st_uid, 4242u);
        EXPECT_EQ(status.st_gid, 4343u);
    }
}

INSTANTIATE_TEST_SUITE_P(, ExportReplacing, ::testing::Values(0600, 0640, 0444, 0755), [](const auto& info) {
    char name[16];
    // Printed in octal, as the mode is written in the list: the default would name 0600 by its
    // decimal value, 384. "Mode0600" takes 9 bytes with its terminator, well within the 16.
    std::snprintf(name, sizeof name, "Mode%04o", static_cast<unsigned>(info.param));
    return std::string(name);
});

// Missing parent folders are not created for the user; the message gives the full path and the
// system's own reason.
TEST_F(ExportCommand, NamesTheSystemsReason)
{
    const ToolResult run = RunIt({"export", dir + "/no/such/folder/x.s19"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_NE(run.err.find("cannot write " + dir + "/no/such/folder/x.s19: cannot create a file beside it: "
                           "No such file or directory"),
              std::string::npos)
        << run.err;
}

// "-": the image alone on standard output, the words on stderr.
TEST(ExportToStandardOutput, WritesTheImageAloneAndItsMessageToStderr)
{
    const ToolResult run = RunIt({"export", "-"});
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    const ImageCheck check = CheckImage("stdout", std::vector<uint8_t>(run.out.begin(), run.out.end()));
    EXPECT_TRUE(check.ok) << ImageFaultText(check.fault);
    EXPECT_EQ(check.image.version, "1.06");
    EXPECT_NE(run.err.find("exported the embedded image, version 1.06, 260580 bytes, to standard output"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(RunIt({"export", "-", "-q"}).err, "");
}

// Standard output holds either the image or the document.
TEST(ExportToStandardOutput, WithJsonIsABadArgumentAndGivesTheDocumentAlone)
{
    // The two uses of standard output exclude each other, so this is a usage error and not a
    // failed export; the document is printed and the image is not.
    const ToolResult run = RunIt({"export", "-", "--json"});
    EXPECT_EQ(run.status, kExitUsage);
    JsonObject json = OnlyJson(run);
    EXPECT_EQ(json["error"].text, "bad-arguments");
    EXPECT_NE(json["message"].text.find("export - writes the image to standard output, where --json puts its "
                                        "document"),
              std::string::npos)
        << json["message"].text;
}

TEST(ExportToStandardOutput, RefusesATerminal)
{
    ToolIo io;
    // Describes standard output and is separate from io.terminal, which the bar cases set for what
    // appears on stderr.
    io.outTerminal = true;
    const ToolResult run = RunIt({"export", "-"}, io);
    EXPECT_EQ(run.status, kExitUsage);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("standard output is a terminal: export - is for a pipe or a file"), std::string::npos)
        << run.err;
}

TEST(CheckCommand, ChecksAnImageWithoutAMouse)
{
    // The image must be found good without a device: RunIt leaves out --sim for check.
    const ToolResult good = RunIt({"check", ImageFile("1.07"), "--json"});
    EXPECT_EQ(good.status, kExitSuccess) << good.err;
    JsonObject json = OnlyJson(good);
    EXPECT_EQ(json["command"].text, "check");
    EXPECT_EQ(json["imageVersion"].text, "1.07");
    // Five chunks of up to 3072 bytes put the sample image between 12289 and 15360 bytes.
    EXPECT_EQ(json["chunks"].text, "5");
    // Ten characters, as "0x" and eight hexadecimal digits take.
    EXPECT_EQ(json["crc"].text.size(), 10u);

    const std::string bad = ::testing::TempDir() + "bad-" + std::to_string(getpid()) + ".s19";
    std::ofstream(bad) << Lines({Record(0, 0, AsBytes("QVFW 1.06")), "S1oops", Record(9, 0)});
    const ToolResult refused = RunIt({"check", bad, "--json"});
    EXPECT_EQ(refused.status, kExitImageRefused);
    json = OnlyJson(refused);
    EXPECT_EQ(json["error"].text, "image-refused");
    EXPECT_NE(json["message"].text.find(bad + ":2: "), std::string::npos) << json["message"].text;

    EXPECT_EQ(RunIt({"check"}).status, kExitSuccess);  // the embedded image

    // A file that cannot be read is no verdict on an image.
    const ToolResult missing = RunIt({"check", "/nonexistent.s19", "--json"});
    EXPECT_EQ(missing.status, kExitFailed);
    json = OnlyJson(missing);
    EXPECT_EQ(json["error"].text, "io-error");
    EXPECT_EQ(json["message"].text, "/nonexistent.s19: cannot read the file: No such file or directory");
}

TEST(VersionOption, NamesTheToolTheLibraryAndTheImage)
{
    const ToolResult run = RunIt({"--version"});
    EXPECT_EQ(run.status, kExitSuccess);
    EXPECT_NE(run.out.find("quorvel-update " QUORVEL_PROJECT_VERSION "\nlibrary " QUORVEL_PROJECT_VERSION "\n"
                           "embedded image: version 1.06, 260580 bytes\n"),
              std::string::npos)
        << run.out;
    // The document calls the command "version", without the dashes of the option.
    JsonObject json = OnlyJson(RunIt({"--version", "--json"}));
    EXPECT_EQ(json["command"].text, "version");
    EXPECT_EQ(json["toolVersion"].text, QUORVEL_PROJECT_VERSION);
    EXPECT_EQ(json["libraryVersion"].text, QUORVEL_PROJECT_VERSION);
    EXPECT_EQ(json["imageVersion"].text, "1.06");
}

TEST(HelpCommand, DescribesACommandEitherWay)
{
    const ToolResult help = RunIt({"help", "flash"});
    EXPECT_EQ(help.status, kExitSuccess);
    // Both spellings must print the same text, so the help of a command cannot drift apart between
    // them.
    EXPECT_EQ(help.out, RunIt({"flash", "--help"}).out);
    EXPECT_NE(help.out.find("usage: quorvel-update flash"), std::string::npos);
    JsonObject json = OnlyJson(RunIt({"help", "--json"}));
    EXPECT_EQ(json["command"].text, "help");
    EXPECT_NE(json["text"].text.find("usage: quorvel-update <command>"), std::string::npos);
}

// Bad arguments: status 2, the reason, and under --json still one document.
TEST(ToolArguments, AreRefusedWithStatus2AndUnderJsonOneDocument)
{
    // RunIt puts --sim in front of these as well, so the first case, an empty list, also shows
    // that an option without a command is refused.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{}, "no command given"},
        {{"flash", "--sim-fault", "gremlins"}, "unknown --sim-fault gremlins; the faults are:\n  drop-reply"},
        {{"update"}, "unknown command update"},
        {{"flash", "--fast"}, "unknown option --fast"},
        {{"info", "--force"}, "--force belongs to export"},
        {{"help", "erase"}, "no command erase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ToolResult run = RunIt(c.arguments);
        EXPECT_EQ(run.status, kExitUsage);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Without --json the reason goes to stderr only, so a script that reads the output gets
        // nothing it could mistake for a result.
        EXPECT_TRUE(run.out.empty());

        std::vector<std::string> json = c.arguments;
        json.push_back("--json");
        const ToolResult machine = RunIt(json);
        EXPECT_EQ(machine.status, kExitUsage);
        JsonObject document = OnlyJson(machine);
        EXPECT_EQ(document["schema"].text, "1");
        // Null even where the command word itself was a good one, as in "flash --fast": no command
        // was run.
        EXPECT_EQ(document["command"].kind, JsonValue::Null);
        EXPECT_EQ(document["ok"].text, "false");
        EXPECT_EQ(document["error"].text, "bad-arguments");
        EXPECT_NE(document["message"].text.find(c.message), std::string::npos);
    }
}

// The environment the library reads, checked by the tool before anything
// runs: what the library could not use is a bad argument of the tool's, with
// its document; where no option is given, the simulation takes its setting.
TEST(ToolEnvironment, ASettingTheLibraryCouldNotUseIsRefusedWithStatus2)
{
    const struct {
        const char* variable;
        const char* value;
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {"QUORVEL_BUS", "simulation", {"flash", "--dry-run"}, "QUORVEL_BUS=simulation is no bus (sim or usb)"},
        {"QUORVEL_BUS", "USB", {"info"}, "QUORVEL_BUS=USB is no bus (sim or usb)"},
        {"QUORVEL_BUS", "sim ", {"flash"}, "QUORVEL_BUS=sim  is no bus (sim or usb)"},
        {"QUORVEL_SIM_FAULT", "gremlins", {"flash"}, "QUORVEL_SIM_FAULT=gremlins names no fault; the faults are:"},
        {"QUORVEL_SIM_CLOCK", "fast", {"info"}, "QUORVEL_SIM_CLOCK=fast is neither virtual nor real"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        setenv(c.variable, c.value, 1);
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--json");
        const ToolResult run = RunIt(arguments);
        unsetenv(c.variable);
        EXPECT_EQ(run.status, kExitUsage);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        JsonObject json = OnlyJson(run);
        EXPECT_EQ(json["error"].text, "bad-arguments");
        EXPECT_NE(json["message"].text.find(c.message), std::string::npos) << json["message"].text;
        EXPECT_FALSE(qvposix::BusChosen()) << "refused before any call of the library";
    }
}

// A command that reaches no mouse needs no bus: a misspelt one is no reason
// to refuse it, and it runs as on any bus.
TEST(ToolEnvironment, ACommandThatNeedsNoBusRunsWhateverTheBusSetting)
{
    const std::string exported = ::testing::TempDir() + "bus-export-" + std::to_string(getpid()) + ".s19";
    const std::string checked = ImageFile("1.07");
    setenv("QUORVEL_BUS", "usbb", 1);
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--version"}, {"export", exported}, {"check"}, {"check", checked}, {"help"}}) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        std::vector<std::string> json = arguments;
        json.push_back("--json");
        const ToolResult run = RunInAChild(json);
        EXPECT_EQ(run.status, kExitSuccess) << run.err;
        EXPECT_EQ(run.err.find("QUORVEL_BUS"), std::string::npos) << run.err;
        EXPECT_EQ(OnlyJson(run)["ok"].text, "true");
    }
    unsetenv("QUORVEL_BUS");
    EXPECT_TRUE(ReadImageFile(exported).ok);
    fs::remove(exported);
}

// The simulated mouse is the process's: one case each.
TEST(ToolEnvironment, TheFaultAppliesWhereNoOptionIsGiven)
{
    setenv("QUORVEL_SIM_FAULT", "vanish", 1);
    JsonObject json = OnlyJson(RunIt({"flash", "--json"}));
    EXPECT_EQ(json["error"].text, "transfer-failed");
    EXPECT_EQ(json["step"].text, "write-chunk");
}

TEST(ToolEnvironment, AnOptionWinsOverTheEnvironment)
{
    // The two faults have different effects, which shows who won: vanish strikes while chunks are
    // written, which info never does, so a timeout on the version can come only from the option.
    setenv("QUORVEL_SIM_FAULT", "vanish", 1);
    JsonObject json = OnlyJson(RunIt({"info", "--json", "--sim-fault", "no-version"}));
    EXPECT_EQ(json["error"].text, "timeout");
    EXPECT_EQ(json["step"].text, "read-version");
}

TEST(ToolEnvironment, TheStateFileAppliesWhereNoOptionIsGiven)
{
    const std::string state = ::testing::TempDir() + "env-state-" + std::to_string(getpid());
    // Content that is no saved state. The complaint naming this path proves that the variable was
    // read, without a valid state file having to be made.
    std::ofstream(state) << "something else";
    setenv("QUORVEL_SIM_STATE", state.c_str(), 1);
    JsonObject json = OnlyJson(RunIt({"info", "--json"}));
    EXPECT_EQ(json["error"].text, "io-error");
    EXPECT_NE(json["message"].text.find(state + " is damaged"), std::string::npos) << json["message"].text;
    fs::remove(state);
}

// A request for the list, with or without a command: the names, status 0,
// and no command run.
TEST(ToolArguments, ListTheSimulatedFaults)
{
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--sim-fault", "list"}, {"flash", "--sim-fault", "list"}, {"info", "--sim-fault=list"}}) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const ToolResult run = RunIt(arguments);
        EXPECT_EQ(run.status, kExitSuccess) << run.err;
        EXPECT_EQ(run.err, "");
        for (const char* name :
             {"drop-reply", "late-reply", "short-write", "stall", "vanish", "corrupt-ack", "no-write-reply",
              "slow-chunks"}) {
            EXPECT_NE(run.out.find(std::string("  ") + name + " "), std::string::npos) << name;
        }
        EXPECT_EQ(run.out.find("updated"), std::string::npos) << run.out;
    }
}

// What the mouse holds after a stall in the data phase.
const std::string kStalledMouse =
    "the mouse keeps its old firmware (version 1.05), but takes everything sent to it as image data and answers no "
    "query until it is unplugged: unplug it, plug it in again in update mode, then run the update again";

// Off a terminal each message stays one line, whatever its length, for logs
// and grep; on one it is broken between words to the terminal's width.
TEST(ToolMessages, StayOneLineOffATerminal)
{
    const ToolResult run = RunIt({"flash", "--sim-fault", "stall"});
    EXPECT_EQ(run.status, kExitFailed);
    // The line ends on both sides are part of the search, so a message broken in the middle or
    // joined to its neighbour would not be found.
    EXPECT_NE(run.err.find("\nquorvel-update: " + kStalledMouse + "\n"), std::string::npos) << run.err;
}

// The messages on a terminal's stderr, each read back as one line: begun
// with the prefix at the start of a line and continued indented, no line
// wider than `columns`; the bar and the step lines left out.
std::vector<std::string> WrappedMessages(const std::string& err, size_t columns)
{
    std::vector<std::string> messages;
    std::istringstream lines(err);
    bool step = false;  // the lines of a step go on indented too
    for (std::string line; std::getline(lines, line);) {
        const std::string text = line.substr(line.rfind('\r') == std::string::npos ? 0 : line.rfind('\r') + 1);
        EXPECT_LE(text.size(), columns) << text;
        if (text.rfind("  ", 0) == 0) {
            EXPECT_FALSE(messages.empty() && !step) << text;
            EXPECT_NE(text[2], ' ') << text;
            if (!messages.empty() && !step) {
                messages.back() += " " + text.substr(2);
            }
            continue;
        }
        step = text.rfind("step ", 0) == 0;
        if (step || text.rfind("[", 0) == 0 || text.empty()) {
            continue;  // the progress lines and the bar
        } else {
            EXPECT_EQ(text.rfind("quorvel-update: ", 0), 0u) << text;
            messages.push_back(text);
        }
    }
    return messages;
}

TEST(ToolMessages, FitTheTerminalBetweenWords)
{
    ToolIo terminal;
    terminal.terminal = true;
    terminal.columns = [] { return 40; };
    const ToolResult run = RunIt({"flash", "--sim-fault", "stall"}, terminal);
    EXPECT_EQ(run.status, kExitFailed);
    const std::vector<std::string> messages = WrappedMessages(run.err, 40);
    for (const std::string& message : std::vector<std::string>{
             "quorvel-update: update failed at step 6, writing chunk 2 of 85: the mouse did not take the data within 2 s",
             "quorvel-update: library message: WritePipe failed with error 996: Overlapped I/O event is not in a "
             "signaled state.",
             "quorvel-update: " + kStalledMouse}) {
        EXPECT_NE(std::find(messages.begin(), messages.end(), message), messages.end()) << message;
    }
}

// The notice of a stop is said as the run sees the stop between two library
// calls, a message like every other: wrapped between words, on a line after
// the bar's. From the update command on it says that the mouse's check ends
// the update, and the run goes on to it.
struct StopNoticeCase {
    const char* name;
    size_t askedAtWrites;  // the stop is asked for once the mouse has had this many writes
    StopCause cause;
    int status;
    const char* notice;
};

const StopNoticeCase kStopNotices[] = {
    {"BeforeTheWrite", 1, StopCause::Interrupt, kExitInterrupted,
     "stopping before the next step; Ctrl-C again ends at once"},
    {"InTheChunks", 4 + 11, StopCause::Interrupt, kExitInterrupted,
     "stopping before the next chunk; Ctrl-C again ends at once"},
    {"Terminated", 4 + 11, StopCause::Terminate, kExitInterrupted,
     "asked to end (SIGTERM): stopping before the next chunk; a second SIGTERM or Ctrl-C ends at once"},
    {"AtTheUpdateCommand", 4 + 85 + 1, StopCause::Interrupt, kExitSuccess,
     "the mouse is taking the new firmware: its check ends the update, and Ctrl-C again does not end it sooner"},
    {"HungUpAtTheCheck", 4 + 85 + 2, StopCause::HangUp, kExitSuccess,
     "the terminal closed: the mouse is taking the new firmware: its check ends the update"},
};

void PrintTo(const StopNoticeCase& c, std::ostream* out)
{
    *out << c.name;
}

class StopNotice : public ::testing::TestWithParam<StopNoticeCase> {};

TEST_P(StopNotice, IsAWrappedMessageInTheWordsOfTheStep)
{
    const StopNoticeCase& c = GetParam();
    ToolIo io;
    io.terminal = true;
    io.columns = [] { return 40; };
    io.interrupted = [&] { return qvsim::Writes(kMouse).size() >= c.askedAtWrites; };
    io.interruptCause = [&] { return c.cause; };
    const ToolResult run = RunIt({"flash"}, io);
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::vector<std::string> messages = WrappedMessages(run.err, 40);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "quorvel-update: " + std::string(c.notice)), 1)
        << run.err;
    EXPECT_EQ(Count(run.err, "quorvel-update: "), messages.size()) << "every message on a line of its own";
    if (c.status == kExitSuccess) {
        EXPECT_NE(run.out.find("firmware updated: version 1.05 -> 1.06"), std::string::npos) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(, StopNotice, ::testing::ValuesIn(kStopNotices),
                         [](const auto& info) { return std::string(info.param.name); });

// What a second stop is to find, kept for it at each step and chunk: no end
// from the update command on (steps 7 and 8, the steps that commit), and
// before it the line of what the mouse then needs, as a message at the
// terminal's width, after the bar's line where the bar holds one.
TEST(FlashCommand, KeepsForASecondStopWhatTheMouseThenNeeds)
{
    struct Kept {
        size_t writes;
        bool committing;
        std::string line;
    };
    std::vector<Kept> kept;
    ToolIo io;
    io.terminal = true;
    io.columns = [] { return 40; };
    io.keepSecondStop = [&](bool committing, const std::string& line) {
        kept.push_back({qvsim::Writes(kMouse).size(), committing, line});
    };
    const ToolResult run = RunIt({"flash"}, io);
    ASSERT_EQ(run.status, kExitSuccess) << run.err;
    ASSERT_GE(kept.size(), 85u);
    const auto committing = std::find_if(kept.begin(), kept.end(), [](const Kept& k) { return k.committing; });
    ASSERT_NE(committing, kept.end());
    EXPECT_EQ(committing->writes, 4u + 85u) << "committing from the update command on";
    EXPECT_EQ(kept.end() - committing, 4) << "steps 7 and 8: the command, its acknowledgement, the version, its check";
    bool afterTheBar = false;
    for (auto k = kept.begin(); k != kept.end(); ++k) {
        SCOPED_TRACE(k->writes);
        if (k >= committing) {
            EXPECT_TRUE(k->committing);
            EXPECT_EQ(k->line, "");
            continue;
        }
        // The write initialisation is the third write.
        const std::string needs = k->writes >= 3 ? "unplug it, plug it in again in update mode, then run the update again"
                                                 : "nothing was written, the mouse keeps its firmware";
        afterTheBar = afterTheBar || k->line.rfind("\n", 0) == 0;
        const std::vector<std::string> messages = WrappedMessages(k->line, 40);
        ASSERT_EQ(messages.size(), 1u) << k->line;
        EXPECT_EQ(messages[0].rfind("quorvel-update: ended at once", 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find(needs), std::string::npos) << messages[0];
    }
    EXPECT_TRUE(afterTheBar);
}

// What a Windows console gets of the tool's UTF-8: the same text as UTF-16,
// whichever pieces the pipe to it brings; a byte that is no UTF-8 as U+FFFD.
TEST(ConsoleUnits, AreTheTextInAnyPiecesAndReplaceWhatIsNoUtf8)
{
    // Some literals are split in two, as in "\x9F" "e", because a hexadecimal escape would
    // otherwise take the following letter as another digit.
    const struct {
        std::string bytes;
        std::u16string units;
    } cases[] = {
        {"plain line\r\n", u"plain line\r\n"},
        {"Gr\xC3\xBC\xC3\x9F" "e", u"Gr\u00FC\u00DFe"},
        {"\xE2\x82\xAC 5", u"\u20AC 5"},
        {"\xF0\x9F\x96\xB1!", u"\U0001F5B1!"},  // beyond the BMP: a surrogate pair
        {"a\xFF" "b", u"a\uFFFDb"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
        {"\xE0\x80\xAF", u"\uFFFD"},  // overlong
        {"\xED\xA0\x80", u"\uFFFD"},  // a surrogate's own encoding
        {"\xF4\x90\x80\x80", u"\uFFFD"},  // beyond U+10FFFF
        {"x\xE2\x82", u"x\uFFFD"},  // cut at the end of the text
        {"\xE2\x82" "x", u"\uFFFDx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        // Cuts at each position, both ends included, so an empty first or second piece occurs too.
        // The five bytes of the euro case give six cuts, two of them inside the three-byte sign.
        for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            // Carries the start of an unfinished sequence from one call to the next, so it must be
            // the same string for all pieces of one text.
            std::string pending;
            std::u16string units = ConsoleUnits(&pending, std::string_view(c.bytes).substr(0, cut));
            units += ConsoleUnits(&pending, std::string_view(c.bytes).substr(cut));
            // An empty piece marks the end of the text: "\xE2\x82" left waiting for a third byte
            // becomes a single U+FFFD here.
            units += ConsoleUnits(&pending, {});
            EXPECT_EQ(units, c.units) << "cut at " << cut;
            EXPECT_EQ(pending, "");
        }
        std::string pending;
        std::u16string units;
        for (const char byte : c.bytes) {
            // The hardest split: each multi-byte sequence has to be put together from single bytes
            // through pending alone.
            units += ConsoleUnits(&pending, std::string_view(&byte, 1));
        }
        EXPECT_EQ(units + ConsoleUnits(&pending, {}), c.units) << "a byte at a time";
    }
}

// What a log keeps of every document, whatever the command and its outcome:
// which tool and library wrote it, and when; info and flash also where the
// mouse is, which the simulated mouse, on no bus, leaves unknown.
TEST(ToolJson, EveryDocumentNamesTheVersionsAndTheTimeAndInfoAndFlashTheMouse)
{
    const std::string exported = ::testing::TempDir() + "json-export-" + std::to_string(getpid()) + ".s19";
    const struct {
        std::vector<std::string> arguments;
        bool mouse;  // the document says where the mouse is
    } cases[] = {
        {{"info", "--json"}, true},
        {{"info", "--json", "--sim-fault", "no-version"}, true},
        {{"flash", "--json", "--dry-run"}, true},
        {{"flash", "--json", "/nonexistent.s19"}, true},
        {{"check", "--json"}, false},
        {{"export", exported, "--json"}, false},
        {{"--version", "--json"}, false},
        {{"help", "--json"}, false},
        {{"--sim-fault", "list", "--json"}, false},
        {{"--json", "erase"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // The info runs with and without a fault, and the flash runs, need different simulated
        // mice, which one process could not give them in turn.
        const ToolResult run = RunInAChild(c.arguments);
        JsonObject json = OnlyJson(run);
        EXPECT_EQ(json["toolVersion"].text, QUORVEL_PROJECT_VERSION);
        EXPECT_EQ(json["libraryVersion"].text, QUORVEL_PROJECT_VERSION);
        // The whole text must match: a UTC time to the second, ending in Z. The seconds may start
        // with 6, which admits a leap second.
        EXPECT_TRUE(std::regex_match(json["time"].text, std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]Z")))
            << json["time"].text;
        for (const char* key : {"devicePath", "usbBus", "usbPortPath"}) {
            // The count comes before the read in the next line, since [] inserts a missing key as
            // null. For the commands without a mouse the next check sees just that inserted entry.
            EXPECT_EQ(json.count(key), c.mouse ? 1u : 0u) << key;
            EXPECT_EQ(json[key].kind, JsonValue::Null) << key;
        }
    }
    // The child made this file in the shared file system, so the parent has to remove it.
    std::filesystem::remove(exported);
}

// The commands to copy that a message quotes, read roughly: a quote that
// opens a word up to the next quote, with a space between.
std::vector<std::string> QuotedCommands(const std::string& text)
{
    std::vector<std::string> commands;
    for (size_t open = text.find('\''); open != std::string::npos; open = text.find('\'', open + 1)) {
        const size_t close = text.find('\'', open + 1);
        // A quote after a letter is an apostrophe or a closing quote and opens nothing: in "run
        // 'sudo cp a b' if it doesn't work" only the first quote opens, and the result is "sudo cp
        // a b".
        if ((open > 0 && text[open - 1] != ' ' && text[open - 1] != '\n') || close == std::string::npos) {
            continue;
        }
        const std::string inside = text.substr(open + 1, close - open - 1);
        if (inside.find(' ') != std::string::npos) {
            commands.push_back(inside);
            // Goes on behind the closing quote, so that it is not tried as an opening one. A
            // quoted single word is not collected, and the search simply goes on from its first
            // quote.
            open = close;
        }
    }
    return commands;
}

// The words of a text with the quotes that open and close them dropped, and
// a mark that follows a closing quote (the line break takes its place).
std::vector<std::string> BareWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        // On a terminal a command on its own line is shown without its quotes, so they are dropped
        // here to make the two texts comparable.
        if (word.size() > 1 && word[0] == '\'') {
            word.erase(0, 1);
        }
        // Removes a closing quote at the end of a word or one character before it, if that
        // character is punctuation: "b'," becomes "b". In "mouse's" the quote is also next to
        // last, but "s" is no punctuation, so the word stays whole.
        if (const size_t quote = word.rfind('\''); quote != std::string::npos && quote + 2 >= word.size() &&
                                                     (quote + 1 == word.size() || std::ispunct(word.back()))) {
            word.erase(quote);
        }
        // A word that was nothing but quotes is empty by now and would shift the comparison.
        if (!word.empty()) {
            words.push_back(word);
        }
    }
    return words;
}

// The lines of stderr that are messages: the bar (redrawn after CRs) and the
// plain progress lines, which only one of the two shows, left out.
std::string MessageLines(const std::string& err)
{
    std::string kept;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.find('\r') == std::string::npos && line.rfind("progress: ", 0) != 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

// The same messages on a terminal of `columns` and off one: on it no line
// wider, but for a token or a command that stands alone, every command whole
// on a line of its own, and the same words in the same order; off it every
// line begins a message, a step, or a line of a table.
void ExpectTheSameMessagesFitted(const std::string& plain, const std::string& terminal, size_t columns)
{
    // Taken from the plain text, because the terminal's version no longer has the quotes that mark
    // a command.
    const std::vector<std::string> commands = QuotedCommands(plain);
    std::vector<std::string> lines;
    std::istringstream in(terminal);
    for (std::string line; std::getline(in, line);) {
        // Stored without the indent, so a command can be found whatever its indentation; a line of
        // spaces alone is kept as it is. The width below is measured on the full line, indent
        // included.
        lines.push_back(line.substr(line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' ')));
        if (line.size() > columns) {
            const std::string& alone = lines.back();
            // Two kinds of line may be too wide: a single token without a space, such as a long
            // path, and a whole command, which would no longer work when copied in pieces.
            EXPECT_TRUE(alone.find(' ') == std::string::npos ||
                        std::find(commands.begin(), commands.end(), alone) != commands.end())
                << "a line of " << line.size() << " columns: " << line;
        }
    }
    for (const std::string& command : commands) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), command), lines.end()) << "not alone on a line: " << command;
    }
    // Compares the words in order, so a word lost, doubled or moved by the line breaking would
    // show, while the breaks themselves do not matter.
    EXPECT_EQ(BareWords(terminal), BareWords(plain)) << terminal;
    EXPECT_EQ(terminal.find('`'), std::string::npos) << terminal;
    std::istringstream off(plain);
    // The third form is a table row such as "  name  text", with at least two spaces after the
    // name. A broken message's continuation has single spaces between its words and so does not
    // match.
    static const std::regex begins("(quorvel-update: |step [0-9]: |  +[a-z-]+  +[^ ]).*");
    for (std::string line; std::getline(off, line);) {
        EXPECT_TRUE(std::regex_match(line, begins)) << "off a terminal a message took more than one line: " << line;
    }
}

// Chosen for the shapes of their messages: long sentences, a library trace, a list of faults and a
// path. The path has 83 characters, more than either tested width, so it must stand alone on its
// line.
const std::vector<std::string> kMessageRuns[] = {
    {"flash", "--sim-fault", "stall"},
    {"flash", "-v", "--sim-fault", "drop-reply"},
    {"info", "--sim-fault", "no-version"},
    {"flash", "--sim-fault", "gremlins"},
    {"info", "--force"},
    {"check", "--sim-fault", "stall"},
    {"flash", "/nonexistent/a-folder-whose-name-is-longer-than-a-narrow-terminal-is-wide/image.s19"},
};

class MessagesAtWidth : public ::testing::TestWithParam<int> {};

TEST_P(MessagesAtWidth, BreakBetweenWordsWithCommandsAndLongTokensAlone)
{
    const int columns = GetParam();
    for (const std::vector<std::string>& arguments : kMessageRuns) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        // Each run gets a child, so the stall of the first does not leave its mouse stuck for the
        // terminal's run of the same arguments.
        const ToolResult plain = RunInAChild(arguments);
        ToolIo io;
        io.terminal = true;
        io.columns = [columns] { return columns; };
        const ToolResult terminal = RunInAChild(arguments, io);
        EXPECT_EQ(terminal.status, plain.status);
        ExpectTheSameMessagesFitted(MessageLines(plain.err), MessageLines(terminal.err), columns);
    }
}

// The USB advice in each case it has, which the runs on the simulated mouse
// never meet, through the same writer.
TEST_P(MessagesAtWidth, TheAdviceForAMouseNotReachedFitsLikeTheRest)
{
    const int columns = GetParam();
    for (const bool withoutSeat : {false, true}) {
        // The empty string stands for an installation whose rule file is not known. With two
        // seats, three rules and four kinds of access, 24 texts are written at each width.
        for (const std::string& rule : {std::string("/opt/quorvel-1.0.0-linux-x86_64/lib/udev/rules.d/70-quorvel.rules"),
                                        std::string("/usr/lib/udev/rules.d/70-quorvel.rules"), std::string()}) {
            for (const UsbAccess access :
                 {UsbAccess::NotAttached, UsbAccess::Denied, UsbAccess::Busy, UsbAccess::Unknown}) {
                UsbAdviceContext context;
                context.rule = rule;
                context.withoutSeat = withoutSeat;
                context.user = "alice";
                const std::string advice = UsbAdviceFor(access, context);
                SCOPED_TRACE(advice);
                CapturedStream plain;
                CapturedStream terminal;
                // A sink without a width function writes as it does off a terminal; the second one
                // asks for the width through its function.
                WriteMessage(MessageSink{plain.File(), nullptr}, "quorvel-update: ", advice);
                WriteMessage(MessageSink{terminal.File(), [columns] { return columns; }}, "quorvel-update: ", advice);
                ExpectTheSameMessagesFitted(plain.Text(), terminal.Text(), columns);
            }
        }
    }
}

// Applies to both tests of this fixture, the command runs and the USB advice.
INSTANTIATE_TEST_SUITE_P(, MessagesAtWidth, ::testing::Values(40, 80));

// The line the advice over SSH gives is the one the rule carries, commented.
TEST(UsbAdvice, GivesTheGroupLineOfTheRuleFile)
{
    UsbAdviceContext context;
    context.withoutSeat = true;
    const std::string advice = UsbAdviceFor(UsbAccess::Denied, context);
    std::string alternative;
    std::ifstream rule(QV_UDEV_RULE);
    for (std::string line; std::getline(rule, line);) {
        if (line.rfind("#SUBSYSTEM==", 0) == 0) {
            // Drops the comment sign, which leaves the line as a user would put it into force. If
            // several lines matched, the last would be taken.
            alternative = line.substr(1);
        }
    }
    // Fatal: with an unreadable file the string is empty, and the search below would look for two
    // bare quotes.
    ASSERT_NE(alternative.find("GROUP="), std::string::npos) << QV_UDEV_RULE;
    EXPECT_NE(advice.find("'" + alternative + "'"), std::string::npos) << advice;
}

std::string Lower(std::string text)
{
    // Taking unsigned char matters, since tolower is undefined for negative values. The rule needs
    // lower case because udev compares the ids with the kernel's lower-case text.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Who is told what: root never to run as root, a login over SSH the group
// rule instead of the seat's, a user whose mouse is not attached nothing of
// permissions, and nothing at all once the command said to plug it in.
TEST(UsbAdvice, FitsWhatKeptTheMouseAndWhoAsks)
{
    const std::string rule = "/opt/quorvel/lib/udev/rules.d/70-quorvel.rules";
    const std::string groupLine = "'SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"" +
                                  Lower(QUORVEL_UPDATE_MODE_VID) + "\", ATTR{idProduct}==\"" +
                                  Lower(QUORVEL_UPDATE_MODE_PID) + "\", GROUP=\"plugdev\", MODE=\"0660\"'";
    // One row per situation: the parts that must be in the advice and the parts that must not. An
    // empty "says" means that no advice at all may be given.
    const struct {
        UsbAccess access;
        bool root;
        bool withoutSeat;
        // The command's own message already told the user to plug the mouse in. That silences the
        // advice for a mouse not attached, while a denied or unknown one still gets its text.
        bool plugInSaid;
        std::vector<std::string> says;
        std::vector<std::string> never;
    } cases[] = {
        {UsbAccess::NotAttached, false, false, false,
         {"no mouse in update mode is attached on USB: plug it in, in update mode",
          "'lsusb -d " QUORVEL_UPDATE_MODE_VID ":" QUORVEL_UPDATE_MODE_PID "'", "--sim"},
         {"udev", "root", "may not open"}},
        {UsbAccess::NotAttached, true, true, false, {"is attached on USB"}, {"udev", "root"}},
        {UsbAccess::NotAttached, false, false, true, {}, {"attached", "plug"}},
        {UsbAccess::Denied, false, false, false,
         {"this user may not open it", "'sudo cp " + rule + " /etc/udev/rules.d/'",
          "'sudo udevadm control --reload-rules && sudo udevadm trigger'", "or run the command as root"},
         {"GROUP=", "SSH"}},
        {UsbAccess::Denied, false, true, false,
         {"this user may not open it", "over SSH", groupLine, "'sudo usermod -aG plugdev alice'",
          "'sudo udevadm control --reload-rules && sudo udevadm trigger'", "log in again"},
         {"sudo cp", "TAG+="}},
        {UsbAccess::Denied, false, true, true, {groupLine}, {}},
        {UsbAccess::Denied, true, false, false, {"could not be opened, even as root"}, {"run the command as root", "udev"}},
        {UsbAccess::Denied, true, true, false, {"even as root"}, {"run the command as root", "GROUP="}},
        {UsbAccess::Busy, false, false, false, {"another program holds the mouse"}, {"udev", "root"}},
        {UsbAccess::Busy, true, false, false, {"another program holds the mouse"}, {"root"}},
        {UsbAccess::Unknown, false, false, true, {"is attached on USB, but the library could not open it"}, {"udev", "root"}},
    };
    for (const auto& c : cases) {
        UsbAdviceContext context;
        context.rule = rule;
        context.root = c.root;
        context.withoutSeat = c.withoutSeat;
        context.user = "alice";
        context.plugInSaid = c.plugInSaid;
        const std::string advice = UsbAdviceFor(c.access, context);
        SCOPED_TRACE(advice);
        // Holds in both directions: advice where the row wants none fails as well as silence where
        // the row expects words.
        EXPECT_EQ(advice.empty(), c.says.empty());
        for (const std::string& part : c.says) {
            EXPECT_NE(advice.find(part), std::string::npos) << part;
        }
        for (const std::string& part : c.never) {
            EXPECT_EQ(advice.find(part), std::string::npos) << part;
        }
    }
}

// A result that cannot be written is no success.
TEST(ToolOutput, AFailedWriteOfTheResultFailsTheRun)
{
    // Linux refuses writes to this device with "No space left on device". Opening it succeeds, so
    // the failure comes only when the buffered output is really written.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    CapturedStream err;
    ToolIo io;
    // RunTool is called directly, because RunIt would replace this stream with its own; for the
    // same reason --sim and the virtual clock are given by hand.
    io.out = full;
    io.err = err.File();
    io.realClock = false;
    EXPECT_EQ(RunTool({"--sim", "info", "--json"}, io), kExitFailed);
    EXPECT_NE(err.Text().find("cannot write the result to standard output: No space left on device"),
              std::string::npos)
        << err.Text();
    // The tool leaves the streams in io open, so the test closes the one it opened.
    std::fclose(full);
}

}  // namespace
