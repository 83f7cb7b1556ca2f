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

}  // namespace
