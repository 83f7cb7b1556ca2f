// The mouse's update-mode firmware as the simulation runs it: the five
// command codes and every check of docs/update-procedure.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/sim/Sim.h"

namespace qvsim {

struct Reply {
    Bytes bytes;
    uint64_t afterMs = 0;
};

struct FirmwareModelOptions {
    std::string version = "1.05";
    uint64_t replyDelayMs = 1;
};

class FirmwareModel {
public:
    explicit FirmwareModel(FirmwareModelOptions options = {});

    // The bytes of one write transfer as the device took them; returns what
    // the device sends back, in order.
    std::vector<Reply> Receive(const uint8_t* data, size_t size);

    // Puts back a firmware kept from an earlier run, as if committed then.
    void Restore(std::string version, Bytes image);
    // Unplugged and plugged in again in update mode: the firmware (version
    // and image) stays; the update in progress, its data phase included, is gone.
    void PowerCycle();
    // Told of each image the mouse commits, once it runs it.
    void OnCommit(std::function<void(const FirmwareModel&)> committed);

    const std::string& Version() const;      // reported by code 1
    const Bytes& Image() const;              // the committed image (empty before any commit)
    unsigned Commits() const;
    // Why the latest update or chunk was refused, empty if none: the first
    // refusal since the latest initialisation (code 20), which cleared it.
    const std::string& LastRefusal() const;

    // Where the update in progress stands.
    // Spoiled: a chunk was refused; the update can only fail from there.
    enum class Phase { Idle, Announced, Data, Complete, Spoiled };
    Phase CurrentPhase() const;
    size_t BytesReceived() const;

private:
    std::vector<Reply> Command(uint32_t code, uint32_t param1, uint32_t param2);
    std::vector<Reply> Data(const uint8_t* data, size_t size);
    std::vector<Reply> Commit(uint32_t unit);
    Reply Block(uint32_t code, uint32_t param1, uint32_t param2) const;
    void Refuse(std::string why);
    void ResetUpdate();

    FirmwareModelOptions options_;
    std::string version_;
    Bytes image_;
    unsigned commits_ = 0;
    std::function<void(const FirmwareModel&)> committed_;
    std::string lastRefusal_;

    Phase phase_ = Phase::Idle;
    uint32_t announcedSize_ = 0;
    uint32_t announcedCrc_ = 0;
    Bytes incoming_;
};

// Connects a model to a simulated device (a DeviceBehaviour): each completed
// write goes to the model, its replies are delivered on the in pipe after
// their delay.
void AttachFirmwareModel(DeviceId device, FirmwareModel& model);

// The mouse of `device` (attached with a model) unplugged and plugged in
// again: the device goes away, so that transfers in flight and every later
// one on the pipes opened before fail as on a removed device, and the mouse
// comes back as a new device of the same path, its model power-cycled and
// without a fault plan. Returns the new device.
DeviceId PlugInAgain(DeviceId device);

}  // namespace qvsim
