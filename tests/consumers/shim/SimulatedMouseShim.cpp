// A stand-in, until the installed library offers it itself, for the
// simulated mouse that a host selects through its environment:
//   QUORVEL_BUS=sim          one simulated mouse in update mode instead of USB
//   QUORVEL_SIM_FAULT=NAME   it misbehaves as quorvel-update --sim-fault NAME
//   QUORVEL_SIM_STATE=FILE   its version and image are read from FILE at start
//                            and written back at exit after a commit
// Preloaded into a host linked against an installed libquorvel.so, it
// attaches the mouse when the process loads it, before the host's main runs;
// the platform layer it links to is initialised first, being its dependency.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/posix/sim/Faults.h"
#include "platform/posix/sim/FirmwareModel.h"

namespace {

const char kMagic[] = "quorvel-sim-state 1";

[[noreturn]] void Refuse(const std::string& why)
{
    std::fprintf(stderr, "simulated mouse: %s\n", why.c_str());
    std::exit(2);
}

void Load(const std::string& path, qvsim::FirmwareModel& model)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return;  // a first run: the mouse as it leaves the factory
    }
    std::string magic, versionKey, version, imageKey;
    size_t size = 0;
    std::getline(file, magic);
    file >> versionKey >> version >> imageKey >> size;
    if (magic != kMagic || versionKey != "version" || imageKey != "image" || file.get() != '\n') {
        Refuse("the state " + path + " is damaged");
    }
    const qvsim::Bytes image(std::istreambuf_iterator<char>(file), {});
    if (image.size() != size) {
        Refuse("the state " + path + " has " + std::to_string(image.size()) + " bytes of image, not " +
               std::to_string(size));
    }
    model.Restore(version, image);
}

// Lives until the process ends, as the simulated device does; keeps the
// firmware when the process ends after a commit.
struct SimulatedMouse {
    qvsim::FirmwareModel model;
    std::string statePath;

    ~SimulatedMouse()
    {
        if (statePath.empty() || model.Commits() == 0) {
            return;
        }
        std::ofstream file(statePath, std::ios::binary | std::ios::trunc);
        file << kMagic << "\nversion " << model.Version() << "\nimage " << model.Image().size() << "\n";
        file.write(reinterpret_cast<const char*>(model.Image().data()),
                   static_cast<std::streamsize>(model.Image().size()));
    }
};

__attribute__((constructor)) void AttachSimulatedMouse()
{
    const char* bus = std::getenv("QUORVEL_BUS");
    if (bus == nullptr || std::strcmp(bus, "sim") != 0) {
        return;
    }
    static SimulatedMouse mouse;
    qvsim::FaultPlan plan;
    if (const char* name = std::getenv("QUORVEL_SIM_FAULT")) {
        const qvsim::NamedFault* fault = qvsim::FindNamedFault(name);
        if (fault == nullptr) {
            Refuse(std::string("no fault named ") + name);
        }
        plan = fault->plan;
    }
    if (const char* state = std::getenv("QUORVEL_SIM_STATE")) {
        mouse.statePath = state;
        Load(mouse.statePath, mouse.model);
    }
    qvsim::Reset();
    qvsim::AttachFaultyFirmwareModel(qvsim::Attach(), mouse.model, plan);
}

}  // namespace
