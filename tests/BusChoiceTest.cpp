// The choice of bus: made once, by the program or by QUORVEL_BUS, never by a
// control of the simulation, and never changed. Each case runs in a process
// of its own (the choice is the process's), and none lists or opens a USB
// device: USB is chosen, not used.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "include/quorvel.h"
#include "platform/posix/Bus.h"
#include "platform/posix/sim/Sim.h"
#include "tests/CallRules.h"

namespace {

TEST(BusChoice, AControlOfTheSimulationInAProcessOnUsbEndsIt)
{
    ASSERT_TRUE(qvposix::ChooseBus(qvposix::UsbBus()));
    EXPECT_DEATH(qvsim::Attach(), "qvsim::Attach is a control of the simulated bus; this process uses USB");
    EXPECT_DEATH(qvsim::UseSimulation(), "qvsim::UseSimulation comes too late; this process uses USB");
    EXPECT_EQ(&qvposix::Bus(), &qvposix::UsbBus()) << "nothing switched";
}

TEST(BusChoice, TheProgramsChoiceComesBeforeTheEnvironments)
{
    setenv("QUORVEL_BUS", "usb", 1);
    qvsim::UseSimulation();
    EXPECT_EQ(&qvposix::Bus(), &qvposix::SimulatedBus());
    EXPECT_FALSE(qvposix::ChooseBus(qvposix::UsbBus()));
    EXPECT_EQ(QueryNumberOfDevices(), 0) << "the program's simulation has no mouse of its own";
}

// A misspelt name reaches no device, real or simulated (tools/check-no-usb.sh
// runs this case too, and sees no USB node opened): the process is on a
// machine without the mouse, is told why once, and still exports the image.
TEST(BusChoice, AnUnknownBusNameGivesNoDeviceSaysWhyOnceAndStillExports)
{
    setenv("QUORVEL_BUS", "simulation", 1);
    const std::string folder = ::testing::TempDir() + "no-bus-" + std::to_string(getpid());
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(QueryNumberOfDevices(), 0);
    EXPECT_EQ(GetTheDevice(), 0);
    EXPECT_EQ(ConnectToTheDevice(0), 0);
    EXPECT_EQ(ConnectToTheDevice(1), 0);
    EXPECT_EQ(IsWriteable(), 0);
    EXPECT_EQ(ExportFile(), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(&qvposix::Bus(), &qvposix::NoBus());
    const std::string reason = "quorvel: QUORVEL_BUS=simulation is no bus (sim or usb); this process reaches no device";
    EXPECT_EQ(said.find(reason), 0u) << said;
    EXPECT_EQ(said.find(reason, 1), std::string::npos) << "said once: " << said;

    std::ifstream exported("temp.bin", std::ios::binary);
    std::string start(2, '\0');
    exported.read(start.data(), 2);
    EXPECT_EQ(start, "S0") << "the embedded image, as on any bus";
    EXPECT_DEATH(qvsim::Attach(), "qvsim::Attach is a control of the simulated bus; this process uses no bus");
    std::remove("temp.bin");
    rmdir(folder.c_str());
}

// The simulated mouse's settings on USB would do nothing; a process that
// the environment puts on USB says so rather than leave them unseen. The
// choice is made without listing a device.
TEST(BusChoice, SettingsOfTheSimulatedMouseOnUsbAreSaidToDoNothing)
{
    unsetenv("QUORVEL_BUS");
    setenv("QUORVEL_SIM_STATE", "mouse.state", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(&qvposix::Bus(), &qvposix::UsbBus());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "quorvel: QUORVEL_SIM_STATE is set, but without QUORVEL_BUS=sim this process has no simulated "
                    "mouse and the setting does nothing\n");
}

// Threads that race to the first platform call all get the one bus, and its
// start (the environment's mouse) has run before any of them has it. The
// simulated bus itself serves one thread at a time, as the library does.
TEST(BusChoice, ThreadsRacingToTheFirstCallGetOneBusAfterItsStart)
{
    setenv("QUORVEL_BUS", "sim", 1);
    setenv("QUORVEL_SIM_CLOCK", "virtual", 1);
    std::vector<const qvposix::BusOperations*> buses(8, nullptr);
    std::vector<std::thread> threads;
    for (const qvposix::BusOperations*& bus : buses) {
        threads.emplace_back([&bus] { bus = &qvposix::Bus(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const qvposix::BusOperations* bus : buses) {
        EXPECT_EQ(bus, &qvposix::SimulatedBus());
    }
    EXPECT_EQ(QueryNumberOfDevices(), 1);
}

TEST(BusChoice, AnUnusableSettingOfTheSimulatedMouseLeavesTheBusWithoutAMouse)
{
    setenv("QUORVEL_BUS", "sim", 1);
    setenv("QUORVEL_SIM_FAULT", "gremlins", 1);
    testing::internal::CaptureStderr();
    const int count = QueryNumberOfDevices();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count, 0);
    EXPECT_NE(said.find("QUORVEL_SIM_FAULT=gremlins names no fault; the simulated bus has no mouse"),
              std::string::npos)
        << said;
}

// No bus refuses a wrong call as the others do: it is a machine without the
// mouse, not one whose system skips its checks.
class NoBusRule : public ::testing::TestWithParam<callrules::Rule> {};

TEST_P(NoBusRule, RefusesTheCallWithItsError)
{
    testing::internal::CaptureStderr();
    ASSERT_TRUE(qvposix::ChooseBus(qvposix::NoBus()));
    callrules::Check(GetParam());
    testing::internal::GetCapturedStderr();
}

INSTANTIATE_TEST_SUITE_P(, NoBusRule, ::testing::ValuesIn(callrules::RulesNeedingNothing()),
                         callrules::RuleName);

}  // namespace
