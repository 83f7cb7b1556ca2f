// The updater's commands run in-process on the simulated mouse and the
// virtual clock: what they print, their JSON document, their exit status.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/posix/sim/FirmwareModel.h"
#include "programs/quorvel-update/Tool.h"
#include "tests/updater/UpdaterTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The simulated mouse is the first device the tool attaches.
constexpr qvsim::DeviceId kMouse = 0;

struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

ToolResult RunIt(const std::vector<std::string>& arguments, ToolIo io = {})
{
    CapturedStream out;
    CapturedStream err;
    io.out = out.File();
    io.err = err.File();
    io.realClock = false;
    ToolResult run;
    // On Linux the tool reaches USB unless told to simulate.
    std::vector<std::string> simulated = {"--sim"};
    simulated.insert(simulated.end(), arguments.begin(), arguments.end());
    run.status = RunTool(simulated, io);
    run.out = out.Text();
    run.err = err.Text();
    return run;
}

ToolResult OnTerminal(const std::vector<std::string>& arguments, int columns)
{
    ToolIo io;
    io.terminal = true;
    io.columns = columns;
    return RunIt(arguments, io);
}

// The environment that RunIt's --sim gives the library, set ahead of it so
// that a case can attach devices of its own beside the tool's mouse (which
// the bus attaches first, as device 0).
void ChooseTheToolsSimulation()
{
    setenv("QUORVEL_BUS", "sim", 1);
    setenv("QUORVEL_SIM_CLOCK", "virtual", 1);
}

JsonObject OnlyJson(const ToolResult& run)
{
    JsonObject object;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_TRUE(ParseFlatJson(run.out.substr(0, run.out.find('\n')), &object)) << run.out;
    return object;
}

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
    const std::vector<uint8_t> bytes = SampleImageBytes(size, version);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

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
};

const FlashCase kFlashCases[] = {
    {"Newer", {}, 0, "", "firmware updated: version 1.05 -> 1.06", true, true},
    {"SameVersion", {"@1.05"}, 3, "same-version", "already runs 1.05; --allow-reinstall to write it anyway", false, false},
    {"SameVersionDamagedReinstall", {"@1.05", "--allow-reinstall", "--sim-fault", "corrupt-chunk"}, 4, "unverified",
     "every chunk and the update were acknowledged", false, true},
    {"SameVersionReinstall", {"@1.05", "--allow-reinstall"}, 4, "unverified", "cannot confirm the commit", false, true},
    {"OlderVersion", {"@1.00"}, 3, "older-version", "version 1.00 is older than the mouse's 1.05; --allow-older", false,
     false},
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

void PrintTo(const FlashCase& c, std::ostream* out)
{
    *out << c.name;
}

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

TEST(FlashCommand, ShowsTheLibrarysMessageAsTheDetailOfPlainWords)
{
    const ToolResult run = RunIt({"flash", "--json", "--sim-fault", "vanish"});
    JsonObject json = OnlyJson(run);
    EXPECT_EQ(json["step"].text, "write-chunk");
    EXPECT_EQ(json["chunk"].text, "2");
    EXPECT_EQ(json["oldVersion"].text, "1.05");
    EXPECT_EQ(json["newVersion"].kind, JsonValue::Null);
    EXPECT_EQ(json["library"].text, "WritePipe failed with error 1167: The device is not connected.");
    EXPECT_NE(json["state"].text.find("keeps its old firmware (version 1.05)"), std::string::npos);
    EXPECT_NE(run.err.find("update failed at step 6, writing chunk 2 of 85: the mouse was disconnected\n"
                           "quorvel-update: library message: WritePipe failed with error 1167"),
              std::string::npos)
        << run.err;
}

TEST(FlashCommand, InBlockingModeSaysThatTheLibraryRecordsNoMessage)
{
    const ToolResult run = RunIt({"flash", "--blocking", "--sim-fault", "stall"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_NE(run.err.find("in blocking mode the library records no message"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("run without --blocking (the default overlapped mode)"), std::string::npos);
}

TEST(FlashCommand, RefusesSeveralMice)
{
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
    EXPECT_TRUE(qvsim::Writes(kMouse).empty());
}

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

// The bar at each width: every redraw after \r exactly the width less one,
// the last one ended by a line end before anything else is written.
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
            EXPECT_EQ(end - draw - 1, static_cast<size_t>(columns - 1)) << line.substr(draw + 1, end - draw - 1);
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

INSTANTIATE_TEST_SUITE_P(, BarWidth, ::testing::Values(40, 80, 132));

TEST(FlashCommand, WritesPlainProgressLinesWhenNotOnATerminal)
{
    const ToolResult plain = RunIt({"flash"});
    EXPECT_EQ(plain.status, kExitSuccess);
    EXPECT_EQ(plain.err.find('\r'), std::string::npos);
    EXPECT_NE(plain.err.find("progress:  50%"), std::string::npos) << plain.err;
    EXPECT_NE(plain.err.find("progress: 100%  260580 of 260580 bytes, chunk 85 of 85"), std::string::npos);
    EXPECT_NE(plain.out.find("firmware updated: version 1.05 -> 1.06 (260580 bytes in 85 chunks"),
              std::string::npos) << plain.out;
}

TEST(FlashCommand, WarnsOnceBeforeItWritesAndSaysOnceThatTheMouseIsSimulated)
{
    const ToolResult run = RunIt({"flash"});
    const size_t warning = run.err.find("do not unplug the mouse or close the program until the update ends");
    ASSERT_NE(warning, std::string::npos) << run.err;
    EXPECT_LT(warning, run.err.find("step 4:"));
    EXPECT_EQ(Count(run.err, "do not unplug"), 1u);
    EXPECT_EQ(Count(run.err + run.out, "simulated mouse"), 1u) << run.err;
}

TEST(FlashCommand, DryRunWritesNothingAndGivesNoWarning)
{
    const ToolResult dry = RunIt({"flash", "--dry-run"});
    EXPECT_EQ(dry.status, kExitSuccess);
    EXPECT_EQ(dry.err.find("do not unplug"), std::string::npos);
    EXPECT_NE(dry.out.find("Nothing was initialised or written."), std::string::npos);
    EXPECT_EQ(qvsim::Writes(kMouse).size(), 2u);
}

// A stop asked for after the first chunks: the chunk in progress finishes,
// the run says where it stopped and what the mouse holds, exits 130.
TEST(FlashCommand, StopsBeforeTheNextChunkWhenInterrupted)
{
    ToolIo io;
    bool caught = false;
    io.catchInterrupt = [&](bool) { caught = true; };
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
    ToolIo io;
    io.interrupted = [] { return qvsim::Writes(kMouse).size() >= 4 + 11; };
    const ToolResult stopped = RunIt({"flash", "--json"}, io);
    EXPECT_EQ(stopped.status, kExitInterrupted);
    EXPECT_NE(OnlyJson(stopped)["state"].text.find("unplug it, plug it in again in update mode, then run the update"),
              std::string::npos)
        << stopped.err;

    const ToolResult info = RunIt({"info", "--json"});
    EXPECT_EQ(info.status, kExitFailed);
    JsonObject json = OnlyJson(info);
    EXPECT_EQ(json["error"].text, "timeout");
    EXPECT_EQ(json["step"].text, "read-version");
    EXPECT_NE(info.err.find("unplug it, plug it in again in update mode"), std::string::npos) << info.err;
    const ToolResult flash = RunIt({"flash", "--json"});
    EXPECT_EQ(flash.status, kExitFailed);
    EXPECT_NE(OnlyJson(flash)["state"].text.find("unplug it, plug it in again in update mode"), std::string::npos);
}

TEST(FlashCommand, QuietSaysNothingOnSuccess)
{
    const ToolResult quiet = RunIt({"flash", "-q"});
    EXPECT_EQ(quiet.status, kExitSuccess);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, "");
}

TEST(FlashCommand, QuietShowsTheErrorsOnly)
{
    const ToolResult failing = RunIt({"flash", "-q", "--sim-fault", "vanish"});
    EXPECT_NE(failing.err.find("update failed at step 6"), std::string::npos);
    EXPECT_EQ(failing.err.find("step 1:"), std::string::npos);
    EXPECT_EQ(failing.err.find("simulat"), std::string::npos);
}

TEST(FlashCommand, VerboseTracesEveryLibraryCallWithItsMessage)
{
    const ToolResult run = RunIt({"flash", "-v", "--sim-fault", "drop-reply"});
    for (const char* call : {"call QueryNumberOfDevices() = 1\n", "call GetTheDevice() = 1\n",
                             "call GetFirmwareVersion() = 1.05\n", "call IsWriteable() = 1\n",
                             "call SendInitFWCommand(260580, 0x8D898601) = 1\n",
                             "call InitWriteFirmware(&260580, 3072, &written) = 1, written 12\n",
                             "call WriteFirmware(3072, data, &written) = 1, written 3072\n",
                             "call ReadFirmware(&read) = 1, read 12\n", "call ReadFirmware(&read) = 0, read 0\n"
                             "quorvel-update:   library message: ReadPipe failed with error 996"}) {
        EXPECT_NE(run.err.find(call), std::string::npos) << call << "\n" << run.err;
    }
    EXPECT_EQ(Count(run.err, "call WriteFirmware("), 2u);
}

TEST(FlashCommand, AnUnusableTemporaryFolderIsAFailureWithItsReason)
{
    setenv("TMPDIR", "/nonexistent-temporary-folder", 1);
    const ToolResult run = RunIt({"flash", "--json"});
    EXPECT_EQ(run.status, kExitFailed);
    JsonObject json = OnlyJson(run);
    EXPECT_EQ(json["error"].text, "io-error");
    EXPECT_NE(json["message"].text.find("(TMPDIR=/nonexistent-temporary-folder): "), std::string::npos)
        << json["message"].text;
    EXPECT_TRUE(qvsim::Writes(kMouse).empty());
}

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

class ExportCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir);
        fs::remove(path);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string dir = ::testing::TempDir() + "export-test-" + std::to_string(getpid());
    std::string path = dir + "/exported.s19";
};

TEST_F(ExportCommand, WritesTheEmbeddedImageToTheFileNamed)
{
    const ToolResult run = RunIt({"export", path, "--json"});
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    JsonObject json = OnlyJson(run);
    EXPECT_EQ(json["imageVersion"].text, "1.06");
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
    EXPECT_EQ(json["error"].text, "io-error");
    EXPECT_EQ(json["message"].text, path + " exists; --force to replace it");
    EXPECT_EQ(FileText(path), "kept");

    setenv("TMPDIR", "/nonexistent-temporary-folder", 1);
    EXPECT_EQ(RunIt({"export", path, "--force"}).status, kExitFailed);
    EXPECT_EQ(FileText(path), "kept");
    unsetenv("TMPDIR");

    EXPECT_EQ(RunIt({"export", path, "--force"}).status, kExitSuccess);
    EXPECT_TRUE(ReadImageFile(path).ok);
}

TEST_F(ExportCommand, NamesTheSystemsReason)
{
    const ToolResult run = RunIt({"export", dir + "/no/such/folder/x.s19"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_NE(run.err.find("cannot write " + dir + "/no/such/folder/x.s19: cannot create a file beside it: "
                           "No such file or directory"),
              std::string::npos)
        << run.err;
}

TEST(CheckCommand, ChecksAnImageWithoutAMouse)
{
    const ToolResult good = RunIt({"check", ImageFile("1.07"), "--json"});
    EXPECT_EQ(good.status, kExitSuccess) << good.err;
    JsonObject json = OnlyJson(good);
    EXPECT_EQ(json["command"].text, "check");
    EXPECT_EQ(json["imageVersion"].text, "1.07");
    EXPECT_EQ(json["chunks"].text, "5");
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
    EXPECT_EQ(help.out, RunIt({"flash", "--help"}).out);
    EXPECT_NE(help.out.find("usage: quorvel-update flash"), std::string::npos);
    JsonObject json = OnlyJson(RunIt({"help", "--json"}));
    EXPECT_EQ(json["command"].text, "help");
    EXPECT_NE(json["text"].text.find("usage: quorvel-update <command>"), std::string::npos);
}

// Bad arguments: status 2, the reason, and under --json still one document.
TEST(ToolArguments, AreRefusedWithStatus2AndUnderJsonOneDocument)
{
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
        EXPECT_TRUE(run.out.empty());

        std::vector<std::string> json = c.arguments;
        json.push_back("--json");
        const ToolResult machine = RunIt(json);
        EXPECT_EQ(machine.status, kExitUsage);
        JsonObject document = OnlyJson(machine);
        EXPECT_EQ(document["schema"].text, "1");
        EXPECT_EQ(document["command"].kind, JsonValue::Null);
        EXPECT_EQ(document["ok"].text, "false");
        EXPECT_EQ(document["error"].text, "bad-arguments");
        EXPECT_NE(document["message"].text.find(c.message), std::string::npos);
    }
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
             {"drop-reply", "late-reply", "short-write", "stall", "vanish", "corrupt-ack", "slow-chunks"}) {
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
    EXPECT_NE(run.err.find("\nquorvel-update: " + kStalledMouse + "\n"), std::string::npos) << run.err;
}

TEST(ToolMessages, FitTheTerminalBetweenWords)
{
    ToolIo terminal;
    terminal.terminal = true;
    terminal.columns = 40;
    const ToolResult run = RunIt({"flash", "--sim-fault", "stall"}, terminal);
    EXPECT_EQ(run.status, kExitFailed);
    // Each message begun with the prefix and continued indented, read back
    // as one line again.
    std::vector<std::string> messages;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
        const std::string text = line.substr(line.rfind('\r') == std::string::npos ? 0 : line.rfind('\r') + 1);
        if (text.rfind("step ", 0) == 0 || text.rfind("[", 0) == 0 || text.empty()) {
            continue;  // the progress lines and the bar
        }
        EXPECT_LE(text.size(), 40u) << text;
        if (text.rfind("  ", 0) == 0) {
            ASSERT_FALSE(messages.empty()) << text;
            EXPECT_NE(text[2], ' ') << text;
            messages.back() += " " + text.substr(2);
        } else {
            EXPECT_EQ(text.rfind("quorvel-update: ", 0), 0u) << text;
            messages.push_back(text);
        }
    }
    for (const std::string& message : std::vector<std::string>{
             "quorvel-update: update failed at step 6, writing chunk 2 of 85: the mouse did not take the data within 2 s",
             "quorvel-update: library message: WritePipe failed with error 996: Overlapped I/O event is not in a "
             "signaled state.",
             "quorvel-update: " + kStalledMouse}) {
        EXPECT_NE(std::find(messages.begin(), messages.end(), message), messages.end()) << message;
    }
}

// A result that cannot be written is no success.
TEST(ToolOutput, AFailedWriteOfTheResultFailsTheRun)
{
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    CapturedStream err;
    ToolIo io;
    io.out = full;
    io.err = err.File();
    io.realClock = false;
    EXPECT_EQ(RunTool({"--sim", "info", "--json"}, io), kExitFailed);
    EXPECT_NE(err.Text().find("cannot write the result to standard output: No space left on device"),
              std::string::npos)
        << err.Text();
    std::fclose(full);
}

}  // namespace
