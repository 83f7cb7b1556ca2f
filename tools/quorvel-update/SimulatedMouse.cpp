// Linux: one simulated mouse in update mode behind the platform layer, with
// the update-mode firmware model and, on request, a fault.
#include <algorithm>

#include "platform/posix/Sim.h"
#include "platform/posix/sim/Faults.h"
#include "platform/posix/sim/FirmwareModel.h"
#include "tools/quorvel-update/Host.h"

bool HostSimulates()
{
    return true;
}

bool PrepareHost(const HostSetup& setup, std::string* error)
{
    qvsim::FaultPlan plan;
    if (!setup.simFault.empty()) {
        const qvsim::NamedFault* fault = qvsim::FindNamedFault(setup.simFault);
        if (!fault) {
            *error = "unknown --sim-fault " + setup.simFault + "; the faults are:\n" + SimFaultList();
            return false;
        }
        plan = fault->plan;
    }
    // Lives as long as the process, as the device it answers for.
    static qvsim::FirmwareModel model;
    qvsim::UseRealClock(setup.realClock);
    const qvsim::DeviceId device = qvsim::Attach();
    qvsim::AttachFaultyFirmwareModel(device, model, plan);
    return true;
}

std::string SimFaultList()
{
    std::string text;
    for (const qvsim::NamedFault& fault : qvsim::NamedFaults()) {
        text += "  " + fault.name + std::string(16 - std::min<size_t>(15, fault.name.size()), ' ') +
                fault.description + "\n";
    }
    return text;
}
