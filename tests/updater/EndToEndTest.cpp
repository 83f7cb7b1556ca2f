// The built quorvel-update on the real clock, as a user runs it.
#include <sys/wait.h>

#include <array>

#include "tests/updater/UpdaterTestSupport.h"

namespace {

struct BinaryRun {
    int status = -1;
    std::string out;
};

BinaryRun RunBinary(const std::string& arguments)
{
    BinaryRun run;
    const std::string command = std::string(QV_UPDATER_BINARY) + " --sim " + arguments + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return run;
    }
    std::array<char, 4096> buffer;
    while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        run.out.append(buffer.data(), n);
    }
    const int wait = pclose(pipe);
    run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return run;
}

JsonObject Parse(const BinaryRun& run)
{
    JsonObject json;
    EXPECT_TRUE(ParseFlatJson(run.out.substr(0, run.out.find('\n')), &json)) << run.out;
    return json;
}

TEST(EndToEnd, FlashUpdatesTheSimulatedMouse)
{
    const BinaryRun run = RunBinary("flash --json");
    EXPECT_EQ(run.status, 0);
    JsonObject json = Parse(run);
    EXPECT_EQ(json["ok"].text, "true");
    EXPECT_EQ(json["newVersion"].text, "1.06");
}

TEST(EndToEnd, AFaultEndsInFailureAndStatus1)
{
    const BinaryRun run = RunBinary("flash --json --sim-fault corrupt-ack");
    EXPECT_EQ(run.status, 1);
    JsonObject json = Parse(run);
    EXPECT_EQ(json["ok"].text, "false");
    EXPECT_EQ(json["step"].text, "read-chunk-ack");
    EXPECT_EQ(json["library"].text, "ReadPipe failed with error 23: Data error (cyclic redundancy check).");
}

}  // namespace
