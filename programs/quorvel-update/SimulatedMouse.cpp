// Linux: the mouse on USB by default; with --sim (or its options) the
// library's simulated bus, which gives the process one simulated mouse in
// update mode running the firmware model, with a fault and a firmware kept
// in a file between runs on request. The library is told through the
// environment before the tool's first call into it, as any host would tell
// it; the options are checked here first, so that a bad one is the tool's
// error and not a mouse that is missing.
#include <algorithm>
#include <cstdlib>

#include "platform/posix/sim/Faults.h"
#include "platform/posix/sim/MouseState.h"
#include "programs/quorvel-update/Host.h"

namespace {

// A line of a table, which the writer breaks under its second column.
std::string FaultLine(const std::string& name, const std::string& description)
{
    return "  " + name + std::string(16 - std::min<size_t>(15, name.size()), ' ') + description + "\n";
}

void SetOrClear(const char* name, const std::string& value)
{
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
}

// QUORVEL_BUS=sim set by the person running the tool asks for the same.
bool SimulationRequested(const HostSetup& setup)
{
    const char* bus = std::getenv("QUORVEL_BUS");
    return setup.sim || (bus && std::string(bus) == "sim");
}

}  // namespace

bool HostSimulates()
{
    return true;
}

HostPrepared PrepareHost(const HostSetup& setup)
{
    HostPrepared prepared;
    if (!SimulationRequested(setup)) {
        prepared.ok = true;  // the library reaches the mouse on USB by itself
        return prepared;
    }
    if (!setup.simFault.empty() && !qvsim::FindFault(setup.simFault)) {
        prepared.badArguments = true;
        prepared.error = "unknown --sim-fault " + setup.simFault + "; the faults are:\n" + SimFaultList();
        return prepared;
    }
    qvsim::MouseState state;
    bool found = false;
    if (!setup.simState.empty() && !qvsim::ReadMouseState(setup.simState, &found, &state, &prepared.error)) {
        return prepared;
    }
    setenv("QUORVEL_BUS", "sim", 1);
    SetOrClear("QUORVEL_SIM_FAULT", setup.simFault);
    SetOrClear("QUORVEL_SIM_STATE", setup.simState);
    setenv("QUORVEL_SIM_CLOCK", setup.realClock ? "real" : "virtual", 1);
    prepared.ok = true;
    prepared.simulated = true;
    return prepared;
}

std::string SimFaultList()
{
    std::string text;
    for (const qvsim::NamedFault& fault : qvsim::NamedFaults()) {
        text += FaultLine(fault.name, fault.description);
    }
    return text + FaultLine(qvsim::SlowChunks().name, qvsim::SlowChunks().description);
}
