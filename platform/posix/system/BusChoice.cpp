// Which bus the process uses: chosen once, by the program's own call before
// its first platform call or else by QUORVEL_BUS at that first call, and
// never changed. A process is never half on one bus and half on the other.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/posix/Bus.h"

namespace qvposix {

namespace {

std::atomic<const BusOperations*> g_bus{nullptr};
std::mutex g_choosing;
// The bus whose start runs on this thread: the start may use it already.
thread_local const BusOperations* t_starting = nullptr;

// A misspelt name must not quietly reach a real mouse, nor end a host that
// only exports the image: it gets no bus, which says so as it starts.
const BusOperations& FromEnvironment()
{
    const char* name = std::getenv("QUORVEL_BUS");
    if (!name || !*name || std::strcmp(name, "usb") == 0) {
        return UsbBus();
    }
    return std::strcmp(name, "sim") == 0 ? SimulatedBus() : NoBus();
}

// The simulated mouse's settings do nothing on another bus; said once, as
// the environment chooses it, so that no one takes a run on USB for one on
// the simulation.
void SayIgnoredSimulationSettings()
{
    for (const char* setting : {"QUORVEL_SIM_FAULT", "QUORVEL_SIM_STATE", "QUORVEL_SIM_CLOCK"}) {
        if (const char* value = std::getenv(setting); value && *value) {
            std::fprintf(stderr, "quorvel: %s is set, but without QUORVEL_BUS=sim this process has no simulated "
                                 "mouse and the setting does nothing\n", setting);
        }
    }
}

// Started while the lock is held, so that no other thread uses the bus
// before its start has run.
const BusOperations* Choose(const BusOperations& wanted, bool fromEnvironment)
{
    if (t_starting) {
        return t_starting;
    }
    std::lock_guard<std::mutex> lock(g_choosing);
    const BusOperations* bus = g_bus.load(std::memory_order_acquire);
    if (!bus) {
        t_starting = &wanted;
        wanted.Start(fromEnvironment);
        t_starting = nullptr;
        if (fromEnvironment && &wanted != &SimulatedBus()) {
            SayIgnoredSimulationSettings();
        }
        g_bus.store(&wanted, std::memory_order_release);
        bus = &wanted;
    }
    return bus;
}

}  // namespace

const BusOperations& Bus()
{
    const BusOperations* bus = g_bus.load(std::memory_order_acquire);
    if (bus) {
        return *bus;
    }
    return t_starting ? *t_starting : *Choose(FromEnvironment(), true);
}

bool ChooseBus(const BusOperations& bus)
{
    return Choose(bus, false) == &bus;
}

bool BusChosen()
{
    return t_starting || g_bus.load(std::memory_order_acquire) != nullptr;
}

}  // namespace qvposix
