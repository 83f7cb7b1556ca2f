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

std::string Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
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
    return setup.sim || Setting("QUORVEL_BUS") == "sim";
}

}  // namespace

bool HostSimulates()
{
    return true;
}

std::string EnvironmentProblem()
{
    const std::string bus = Setting("QUORVEL_BUS");
    if (bus.empty() || bus == "sim" || bus == "usb") {
        return {};
    }
    return "QUORVEL_BUS=" + bus + " is no bus (sim or usb); unset it for the mouse on USB, or use --sim";
}

HostPrepared PrepareHost(const HostSetup& setup)
{
    HostPrepared prepared;
    if (!SimulationRequested(setup)) {
        prepared.ok = true;  // the library reaches the mouse on USB by itself
        return prepared;
    }
    // An option wins over the environment; a setting of either that the
    // library could not use is the tool's error, said before anything runs.
    const std::string fault = setup.simFault.empty() ? Setting("QUORVEL_SIM_FAULT") : setup.simFault;
    const std::string statePath = setup.simState.empty() ? Setting("QUORVEL_SIM_STATE") : setup.simState;
    std::string clock = Setting("QUORVEL_SIM_CLOCK");
    if (!fault.empty() && !qvsim::FindFault(fault)) {
        prepared.badArguments = true;
        prepared.error = (setup.simFault.empty() ? "QUORVEL_SIM_FAULT=" + fault + " names no fault"
                                                 : "unknown --sim-fault " + fault) +
                         "; the faults are:\n" + SimFaultList();
        return prepared;
    }
    if (!clock.empty() && clock != "virtual" && clock != "real") {
        prepared.badArguments = true;
        prepared.error = "QUORVEL_SIM_CLOCK=" + clock + " is neither virtual nor real";
        return prepared;
    }
    if (clock.empty()) {
        clock = setup.realClock ? "real" : "virtual";
    }
    qvsim::MouseState state;
    bool found = false;
    if (!statePath.empty() && !qvsim::ReadMouseState(statePath, &found, &state, &prepared.error)) {
        return prepared;
    }
    setenv("QUORVEL_BUS", "sim", 1);
    SetOrClear("QUORVEL_SIM_FAULT", fault);
    SetOrClear("QUORVEL_SIM_STATE", statePath);
    setenv("QUORVEL_SIM_CLOCK", clock.c_str(), 1);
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
