// quorvel-update on Linux, in-process, against the fake USB bus: it reaches
// the mouse on USB unless told to simulate, and says what to do when none
// can be opened. Every case runs in a process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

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

// A login at a seat, or over SSH without one.
void LogIn(bool overSsh)
{
    unsetenv("XDG_SESSION_ID");
    if (overSsh) {
        setenv("SSH_CONNECTION", "192.0.2.7 50022 192.0.2.1 22", 1);
        unsetenv("XDG_SEAT");
    } else {
        unsetenv("SSH_CONNECTION");
        setenv("XDG_SEAT", "seat0", 1);
    }
}

// Whether a line of the text comes twice.
bool SaysALineTwice(const std::string& text)
{
    std::set<std::string> seen;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!seen.insert(line).second) {
            return true;
        }
    }
    return false;
}

// The mouse by where it is plugged in, for the logs of its documents.
TEST(ToolOnUsb, ReadsTheMouseOnUsbByDefaultAndSaysWhereItIs)
{
    qvsim::FirmwareModel model(qvsim::FirmwareModelOptions{"1.04", 0});
    FakeUsbBus bus;
    bus.Add({.bus = 3, .port = 2}, &model);
    const ToolResult run = RunIt({"info", "--json"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* field : {"\"simulated\":false", "\"version\":\"1.04\"", "\"devices\":1", "\"usbBus\":3",
                              "\"usbPortPath\":\"2\"", "\"devicePath\":null"}) {
        EXPECT_NE(run.out.find(field), std::string::npos) << field << " in " << run.out;
    }
    const ToolResult flash = RunIt({"flash", "--json", "--dry-run"});
    EXPECT_EQ(flash.status, 0) << flash.err;
    EXPECT_NE(flash.out.find("\"usbBus\":3,\"usbPortPath\":\"2\""), std::string::npos) << flash.out;
}

// Two mice: which one a document is about cannot be told.
TEST(ToolOnUsb, SaysNothingOfWhereWithSeveralMice)
{
    qvsim::FirmwareModel first(qvsim::FirmwareModelOptions{"1.04", 0});
    qvsim::FirmwareModel second(qvsim::FirmwareModelOptions{"1.04", 0});
    FakeUsbBus bus;
    bus.Add({.port = 1}, &first);
    bus.Add({.port = 2}, &second);
    const ToolResult run = RunIt({"info", "--json"});
    EXPECT_NE(run.out.find("\"devices\":2"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"usbBus\":null,\"usbPortPath\":null"), std::string::npos) << run.out;
}

// No device of the mouse's IDs at all: nothing to open, so no word of
// permissions; flash, whose state line says to plug it in, says it once.
TEST(ToolOnUsb, WithoutAMouseSaysNoneIsAttachedAndNamesSim)
{
    FakeUsbBus bus;
    bus.Add({.vendor = 0x046d, .product = 0xc077});
    const ToolResult run = RunIt({"info", "--json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no mouse in update mode is attached on USB: plug it in, in update mode"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("'lsusb -d " QUORVEL_UPDATE_MODE_VID ":" QUORVEL_UPDATE_MODE_PID "'"), std::string::npos);
    EXPECT_NE(run.err.find("--sim"), std::string::npos) << run.err;
    for (const char* stray : {"udev", "may not open", "root"}) {
        EXPECT_EQ(run.err.find(stray), std::string::npos) << stray << " in " << run.err;
    }
    EXPECT_NE(run.out.find("\"usbBus\":null"), std::string::npos) << run.out;

    const ToolResult flash = RunIt({"flash"});
    EXPECT_EQ(flash.status, 1);
    EXPECT_EQ(flash.err.find("attached on USB"), std::string::npos) << flash.err;
    EXPECT_NE(flash.err.find("in update mode"), std::string::npos) << flash.err;
    EXPECT_FALSE(SaysALineTwice(flash.err)) << flash.err;
}

// At a seat the rule's uaccess helps; over SSH only a group does.
TEST(ToolOnUsb, AMouseItMayNotOpenGetsTheRuleForHowTheUserIsLoggedIn)
{
    if (geteuid() == 0) {  // root opens anything
        ASSERT_EQ(setgid(65534), 0);
        ASSERT_EQ(setuid(65534), 0);
    }
    FakeUsbBus bus;
    bus.DenyAccess(bus.Add({}));
    for (const char* command : {"info", "flash"}) {
        SCOPED_TRACE(command);
        LogIn(false);
        const ToolResult seat = RunIt({command});
        EXPECT_EQ(seat.status, 1);
        EXPECT_NE(seat.err.find("this user may not open it"), std::string::npos) << seat.err;
        EXPECT_NE(seat.err.find("70-quorvel.rules"), std::string::npos) << seat.err;
        EXPECT_NE(seat.err.find("or run the command as root"), std::string::npos) << seat.err;
        EXPECT_EQ(seat.err.find("GROUP="), std::string::npos) << seat.err;
        EXPECT_FALSE(SaysALineTwice(seat.err)) << seat.err;

        LogIn(true);
        const ToolResult remote = RunIt({command});
        EXPECT_EQ(remote.status, 1);
        EXPECT_NE(remote.err.find("over SSH"), std::string::npos) << remote.err;
        EXPECT_NE(remote.err.find("GROUP=\"plugdev\", MODE=\"0660\"'"), std::string::npos) << remote.err;
        EXPECT_NE(remote.err.find("'sudo usermod -aG plugdev "), std::string::npos) << remote.err;
        EXPECT_EQ(remote.err.find("sudo cp"), std::string::npos) << remote.err;
    }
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
