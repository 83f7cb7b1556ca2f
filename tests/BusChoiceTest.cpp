// The choice of bus: made once, by the program or by QUORVEL_BUS, never by a
// control of the simulation, and never changed. Each case runs in a process
// of its own (the choice is the process's), and none lists or opens a USB
// device: USB is chosen, not used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "include/quorvel.h"
#include "platform/posix/Bus.h"
#include "platform/posix/sim/Sim.h"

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

TEST(BusChoice, AnUnknownBusNameEndsTheProcessRatherThanReachingUsb)
{
    setenv("QUORVEL_BUS", "simulation", 1);
    EXPECT_DEATH(QueryNumberOfDevices(), "QUORVEL_BUS=simulation names no bus");
}

// The environment's simulated bus comes with one mouse, attached before any
// thread can count: every thread that races to the first call sees it.
TEST(BusChoice, TheEnvironmentsSimulationHasItsMouseBeforeAnyCallSeesTheBus)
{
    setenv("QUORVEL_BUS", "sim", 1);
    setenv("QUORVEL_SIM_CLOCK", "virtual", 1);
    std::vector<int> counts(8, -2);
    std::vector<std::thread> threads;
    for (int& count : counts) {
        threads.emplace_back([&count] { count = QueryNumberOfDevices(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int count : counts) {
        EXPECT_EQ(count, 1);
    }
    EXPECT_EQ(&qvposix::Bus(), &qvposix::SimulatedBus());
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

}  // namespace
