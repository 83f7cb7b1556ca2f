// The updater's commands run in-process on the simulated mouse and the
// virtual clock: what they print, their JSON line, their exit status.
#include <filesystem>
#include <fstream>

#include "tests/updater/UpdaterTestSupport.h"
#include "tools/quorvel-update/Tool.h"

namespace {

// The simulated mouse is the first device the tool attaches.
constexpr qvsim::DeviceId kMouse = 0;

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

ToolRun RunIt(const std::vector<std::string>& arguments, bool terminal = false)
{
    CapturedStream out;
    CapturedStream err;
    ToolIo io;
    io.out = out.File();
    io.err = err.File();
    io.terminal = terminal;
    io.realClock = false;
    ToolRun run;
    run.status = RunTool(arguments, io);
    run.out = out.Text();
    run.err = err.Text();
    return run;
}

JsonObject OnlyJsonLine(const ToolRun& run)
{
    JsonObject object;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_TRUE(ParseFlatJson(run.out.substr(0, run.out.find('\n')), &object)) << run.out;
    return object;
}

class FlashInModes : public ::testing::TestWithParam<bool> {
protected:
    std::vector<std::string> Arguments(std::vector<std::string> arguments) const
    {
        if (GetParam()) {
            arguments.push_back("--blocking");
        }
        return arguments;
    }
};

TEST_P(FlashInModes, TheEmbeddedImageSucceedsWithOneJsonLine)
{
    const ToolRun run = RunIt(Arguments({"flash", "--json"}));
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    JsonObject json = OnlyJsonLine(run);
    EXPECT_EQ(json["command"].text, "flash");
    EXPECT_EQ(json["ok"].text, "true");
    EXPECT_EQ(json["mode"].text, GetParam() ? "blocking" : "overlapped");
    EXPECT_EQ(json["oldVersion"].text, "1.05");
    EXPECT_EQ(json["newVersion"].text, "1.06");
    EXPECT_EQ(json["imageVersion"].text, "1.06");
    EXPECT_EQ(json["bytesSent"].text, json["bytes"].text);
    EXPECT_EQ(std::to_string(qvsim::Received(kMouse).size()),
              std::to_string(std::stoul(json["bytes"].text) + 6 * 12));
}

TEST_P(FlashInModes, AFaultFailsWithTheStepTheLibraryTextAndTheMousesState)
{
    const ToolRun run = RunIt(Arguments({"flash", "--json", "--sim-fault", "vanish"}));
    EXPECT_EQ(run.status, kExitFailed);
    JsonObject json = OnlyJsonLine(run);
    EXPECT_EQ(json["ok"].text, "false");
    EXPECT_EQ(json["step"].text, "write-chunk");
    EXPECT_EQ(json["stepNumber"].text, "6");
    EXPECT_EQ(json["chunk"].text, "2");
    EXPECT_EQ(json["oldVersion"].text, "1.05");
    EXPECT_EQ(json["newVersion"].kind, JsonValue::Null);
    EXPECT_NE(json["state"].text.find("keeps its old firmware (version 1.05)"), std::string::npos);
    EXPECT_NE(run.err.find("update failed at step 6, writing chunk 2 of 85"), std::string::npos) << run.err;
    if (!GetParam()) {
        EXPECT_EQ(json["library"].text, "WritePipe failed with error 1167: The device is not connected.");
        EXPECT_NE(run.err.find("library message: WritePipe failed with error 1167"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(, FlashInModes, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Blocking" : "Overlapped"); });

TEST(FlashCommand, ABadImageIsRefusedWithItsLineAndNothingIsSent)
{
    const std::string path = ::testing::TempDir() + "bad-image.s19";
    {
        std::ofstream file(path, std::ios::binary);
        file << Lines({Record(0, 0, AsBytes("QVFW 1.06")), Record(1, 0x100, {1, 2}), "S1oops", Record(9, 0)});
    }
    const ToolRun run = RunIt({"flash", path, "--json"});
    EXPECT_EQ(run.status, kExitImageRefused);
    EXPECT_NE(run.err.find("nothing was sent to the mouse: " + path + ":3: "), std::string::npos) << run.err;
    JsonObject json = OnlyJsonLine(run);
    EXPECT_EQ(json["step"].text, "check-image");
    EXPECT_EQ(json["error"].text.rfind(path + ":3: ", 0), 0u);
    EXPECT_TRUE(qvsim::Received(kMouse).empty());
}

TEST(FlashCommand, DrawsABarOnATerminalAndPlainLinesOtherwise)
{
    const ToolRun bar = RunIt({"flash"}, true);
    EXPECT_EQ(bar.status, kExitSuccess);
    EXPECT_NE(bar.err.find("\r["), std::string::npos);
    EXPECT_NE(bar.err.find("] 100%  260580/260580 bytes"), std::string::npos) << bar.err;
    EXPECT_EQ(bar.err.find("progress:"), std::string::npos);
    EXPECT_NE(bar.out.find("firmware updated: version 1.05 -> 1.06 (260580 bytes in 85 chunks"),
              std::string::npos) << bar.out;
}

TEST(FlashCommand, WritesPlainProgressLinesWhenNotOnATerminal)
{
    const ToolRun plain = RunIt({"flash"});
    EXPECT_EQ(plain.status, kExitSuccess);
    EXPECT_EQ(plain.err.find('\r'), std::string::npos);
    EXPECT_NE(plain.err.find("progress:  50%"), std::string::npos) << plain.err;
    EXPECT_NE(plain.err.find("progress: 100%  260580 of 260580 bytes, chunk 85 of 85"), std::string::npos);
}

TEST(InfoCommand, PrintsTheVersionAsJson)
{
    const ToolRun run = RunIt({"info", "--json", "--blocking"});
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    JsonObject json = OnlyJsonLine(run);
    EXPECT_EQ(json["version"].text, "1.05");
    EXPECT_EQ(json["writeable"].text, "true");
    EXPECT_EQ(json["devices"].text, "1");
}

TEST(InfoCommand, FailsWhenTheMouseDoesNotAnswer)
{
    const ToolRun run = RunIt({"info", "--sim-fault", "no-version"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_NE(run.err.find("info failed at step 2, reading the firmware version"), std::string::npos)
        << run.err;
}

TEST(ExportCommand, WritesTheEmbeddedImageToTheFileNamed)
{
    const std::string path = ::testing::TempDir() + "exported.s19";
    std::filesystem::remove(path);
    const ToolRun run = RunIt({"export", path, "--json"});
    EXPECT_EQ(run.status, kExitSuccess) << run.err;
    JsonObject json = OnlyJsonLine(run);
    EXPECT_EQ(json["version"].text, "1.06");
    EXPECT_EQ(json["bytes"].text, std::to_string(std::filesystem::file_size(path)));
    EXPECT_TRUE(ReadImageFile(path).ok);
}

TEST(ToolArguments, AreRefusedWithTheUsageAndStatus2)
{
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{}, "no command given"},
        {{"flash", "--sim-fault", "gremlins"}, "unknown --sim-fault gremlins; the faults are:\n  drop-reply"},
        {{"update"}, "unknown command update"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunIt(c.arguments);
        EXPECT_EQ(run.status, kExitUsage);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

TEST(ToolArguments, ListTheSimulatedFaults)
{
    const ToolRun run = RunIt({"--sim-fault", "list"});
    EXPECT_EQ(run.status, kExitSuccess);
    for (const char* name : {"drop-reply", "late-reply", "short-write", "stall", "vanish", "corrupt-ack"}) {
        EXPECT_NE(run.out.find(std::string("  ") + name + " "), std::string::npos) << name;
    }
}

}  // namespace
