// Linux: the mouse on USB by default; with --sim (or its options) one
// simulated mouse in update mode behind the platform layer, with the
// update-mode firmware model and, on request, a fault and a firmware kept in
// a file between runs.
#include <algorithm>
#include <cstring>

#include "platform/posix/Sim.h"
#include "platform/posix/sim/Faults.h"
#include "platform/posix/sim/FirmwareModel.h"
#include "tools/quorvel-update/FirmwareImage.h"
#include "tools/quorvel-update/Host.h"
#include "tools/quorvel-update/HostFiles.h"
#include "tools/quorvel-update/Wrap.h"

namespace {

// Lives as long as the process, as the device it answers for.
qvsim::FirmwareModel& Model()
{
    static qvsim::FirmwareModel model;
    return model;
}

std::string statePath;

// "quorvel-sim-state 1\nversion <text>\nimage <bytes>\n" and the image's bytes.
const char kStateMagic[] = "quorvel-sim-state 1\n";
// Far above the 1 MiB the mouse takes: the image and its few lines.
constexpr size_t kMaximumStateBytes = 2 * 1024 * 1024;

bool ReadLine(const std::vector<uint8_t>& bytes, size_t* at, const std::string& key, std::string* value)
{
    const auto end = std::find(bytes.begin() + *at, bytes.end(), '\n');
    const std::string line(bytes.begin() + *at, end);
    if (end == bytes.end() || line.rfind(key + " ", 0) != 0) {
        return false;
    }
    *value = line.substr(key.size() + 1);
    *at = static_cast<size_t>(end - bytes.begin()) + 1;
    return true;
}

bool LoadState(const std::string& path, std::string* error)
{
    if (!PathExists(path)) {
        return true;  // a first run: the mouse as it leaves the factory
    }
    const FileRead read = ReadFileBounded(path, kMaximumStateBytes);
    if (!read.ok) {
        *error = "cannot read the simulated mouse's state " + path + ": " +
                 (read.tooLarge ? std::string("too large") : read.error);
        return false;
    }
    const std::vector<uint8_t>& bytes = read.bytes;
    const size_t magic = sizeof kStateMagic - 1;
    size_t at = magic;
    std::string version;
    std::string size;
    if (bytes.size() < magic || std::memcmp(bytes.data(), kStateMagic, magic) != 0 ||
        !ReadLine(bytes, &at, "version", &version) || !ReadLine(bytes, &at, "image", &size) ||
        size != std::to_string(bytes.size() - at) || version.empty()) {
        *error = "the simulated mouse's state " + path + " is damaged; remove it to start afresh";
        return false;
    }
    Model().Restore(version, qvsim::Bytes(bytes.begin() + static_cast<long>(at), bytes.end()));
    return true;
}

const qvsim::NamedFault* FindFault(const std::string& name)
{
    // Besides the faults of the model's own list: chunks slow enough to
    // watch, or to press Ctrl-C during.
    static const qvsim::NamedFault slow = [] {
        qvsim::NamedFault fault{"slow-chunks", "every chunk takes 100 ms to reach the mouse", {}};
        for (unsigned chunk = 0; chunk < kMaximumImageBytes / 3072 + 1; ++chunk) {
            qvsim::Fault late;
            late.kind = qvsim::FaultKind::SlowWrite;
            late.transfer = qvsim::kFirstChunkTransfer + chunk;
            late.delayMs = 100;
            fault.plan.faults.push_back(late);
        }
        return fault;
    }();
    if (name == slow.name) {
        return &slow;
    }
    return qvsim::FindNamedFault(name);
}

std::string FaultLine(const std::string& name, const std::string& description)
{
    return WrapMessage("  " + name + std::string(16 - std::min<size_t>(15, name.size()), ' '), description, 79,
                       std::string(18, ' '));
}

}  // namespace

bool HostSimulates()
{
    return true;
}

HostPrepared PrepareHost(const HostSetup& setup)
{
    HostPrepared prepared;
    if (!setup.sim) {
        prepared.ok = true;  // the platform layer reaches the mouse on USB by itself
        return prepared;
    }
    qvsim::FaultPlan plan;
    if (!setup.simFault.empty()) {
        const qvsim::NamedFault* fault = FindFault(setup.simFault);
        if (!fault) {
            prepared.badArguments = true;
            prepared.error = "unknown --sim-fault " + setup.simFault + "; the faults are:\n" + SimFaultList();
            return prepared;
        }
        plan = fault->plan;
    }
    if (!setup.simState.empty() && !LoadState(setup.simState, &prepared.error)) {
        return prepared;
    }
    statePath = setup.simState;
    qvsim::UseRealClock(setup.realClock);
    const qvsim::DeviceId device = qvsim::Attach();
    qvsim::AttachFaultyFirmwareModel(device, Model(), plan);
    prepared.ok = true;
    prepared.simulated = true;
    return prepared;
}

bool FinishHost(std::string* error)
{
    if (statePath.empty()) {
        return true;
    }
    const std::string head = kStateMagic + std::string("version ") + Model().Version() + "\nimage " +
                             std::to_string(Model().Image().size()) + "\n";
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), Model().Image().begin(), Model().Image().end());
    const FileWrite written = WriteFileAtomically(statePath, bytes, true);
    if (!written.ok) {
        *error = "cannot keep the simulated mouse's state in " + statePath + ": " + written.error;
    }
    return written.ok;
}

std::string SimFaultList()
{
    std::string text;
    for (const qvsim::NamedFault& fault : qvsim::NamedFaults()) {
        text += FaultLine(fault.name, fault.description);
    }
    const qvsim::NamedFault* slow = FindFault("slow-chunks");
    return text + FaultLine(slow->name, slow->description);
}
