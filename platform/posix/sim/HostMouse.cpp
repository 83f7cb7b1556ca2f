// The simulated mouse that QUORVEL_BUS=sim gives any process: one mouse in
// update mode running the firmware model, so that a host program can be
// tried without a device. Its environment:
//   QUORVEL_SIM_FAULT  a misbehaviour by name (the updater's --sim-fault names)
//   QUORVEL_SIM_STATE  a file that keeps the mouse's firmware between runs;
//                      each run starts from the mouse plugged in afresh
//                      (FirmwareModel::PowerCycle), holding that firmware
//   QUORVEL_SIM_CLOCK  "virtual": waits cost no real time (default: real)
// A setting it cannot use is said on standard error, and then no mouse is
// attached: a host sees no device rather than a mouse it did not ask for.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/sim/Faults.h"
#include "platform/posix/sim/FirmwareModel.h"
#include "platform/posix/sim/MouseState.h"
#include "platform/posix/sim/SimCore.h"

namespace {

std::string Setting(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

void Refuse(const std::string& why)
{
    std::fprintf(stderr, "quorvel: %s; the simulated bus has no mouse\n", why.c_str());
}

}  // namespace

void qvsim::core::AttachHostMouse()
{
    const std::string faultName = Setting("QUORVEL_SIM_FAULT");
    const std::string statePath = Setting("QUORVEL_SIM_STATE");
    const std::string clock = Setting("QUORVEL_SIM_CLOCK");
    const NamedFault* fault = faultName.empty() ? nullptr : FindFault(faultName);
    if (!faultName.empty() && !fault) {
        Refuse("QUORVEL_SIM_FAULT=" + faultName + " names no fault");
        return;
    }
    if (!clock.empty() && clock != "virtual" && clock != "real") {
        Refuse("QUORVEL_SIM_CLOCK=" + clock + " is neither virtual nor real");
        return;
    }
    MouseState state;
    bool found = false;
    std::string error;
    if (!statePath.empty() && !ReadMouseState(statePath, &found, &state, &error)) {
        Refuse(error);
        return;
    }
    // Lives as long as the process, as the device it answers for.
    static FirmwareModel model;
    if (!statePath.empty()) {
        model.OnCommit([statePath](const FirmwareModel& committed) {
            std::string failure;
            if (!WriteMouseState(statePath, MouseState{committed.Version(), committed.Image()}, &failure)) {
                std::fprintf(stderr, "quorvel: %s\n", failure.c_str());
            }
        });
    }
    if (found) {
        model.Restore(state.version, state.image);
    }
    UseRealClock(clock != "virtual");
    AttachFaultyFirmwareModel(Attach(), model, fault ? fault->plan : FaultPlan{});
}
