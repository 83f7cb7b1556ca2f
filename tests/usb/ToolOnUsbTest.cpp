// quorvel-update on Linux, in-process, against the fake USB bus: it reaches
// the mouse on USB unless told to simulate, and says what to do when none
// can be opened. Every case runs in a process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix/sim/FirmwareModel.h"
#include "programs/quorvel-update/Tool.h"
#include "tests/usb/FakeUsbBus.h"

namespace {

struct ToolResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Text(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        text += static_cast<char>(c);
    }
    std::fclose(file);
    return text;
}

ToolResult RunIt(const std::vector<std::string>& arguments)
{
    ToolIo io;
    io.out = std::tmpfile();
    io.err = std::tmpfile();
    ToolResult result;
    result.status = RunTool(arguments, io);
    result.out = Text(io.out);
    result.err = Text(io.err);
    return result;
}

TEST(ToolOnUsb, ReadsTheMouseOnUsbByDefault)
{
    qvsim::FirmwareModel model(qvsim::FirmwareModelOptions{"1.04", 0});
    FakeUsbBus bus;
    bus.Add({.port = 2}, &model);
    const ToolResult run = RunIt({"info", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"simulated\":false"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"version\":\"1.04\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"devices\":1"), std::string::npos) << run.out;
}

TEST(ToolOnUsb, WithoutAMouseSaysSoNamesTheUdevRuleAndSim)
{
    FakeUsbBus bus;
    bus.Add({.vendor = 0x046d, .product = 0xc077});
    const ToolResult run = RunIt({"info"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no mouse in update mode"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("on USB"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("70-quorvel.rules"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--sim"), std::string::npos) << run.err;
}

TEST(ToolOnUsb, AMouseItMayNotOpenGetsTheSameAdvice)
{
    if (geteuid() == 0) {  // root opens anything
        ASSERT_EQ(setgid(65534), 0);
        ASSERT_EQ(setuid(65534), 0);
    }
    FakeUsbBus bus;
    bus.DenyAccess(bus.Add({}));
    const ToolResult run = RunIt({"info"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("70-quorvel.rules"), std::string::npos) << run.err;
}

// The library's open fails alike for a mouse this user may not open and one
// that another program holds, with no message: the tool tells them apart.
TEST(ToolOnUsb, AMouseAnotherProgramHoldsIsSaidToBeInUse)
{
    FakeUsbBus bus;
    bus.HoldInterface(bus.Add({}));
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"info"}, {"flash"}, {"info", "--blocking"}}) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const ToolResult run = RunIt(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("another program holds the mouse"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("udev"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("root"), std::string::npos) << run.err;
    }
}

TEST(ToolOnUsb, SimSelectsTheSimulatedMouseAndLeavesUsbAlone)
{
    FakeUsbBus bus;
    const int mouse = bus.Add({});
    const ToolResult run = RunIt({"--sim", "info", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"simulated\":true"), std::string::npos) << run.out;
    EXPECT_FALSE(bus.Claimed(mouse));
}

}  // namespace
