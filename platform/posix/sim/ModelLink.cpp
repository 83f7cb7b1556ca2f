// Between the simulated bulk driver and a FirmwareModel: writes in, replies
// out on the in pipe, with a fault plan bending both on the way.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/posix/sim/Faults.h"

namespace qvsim {

namespace {

// A reply on its way through the fault plan. With a nonzero error, OnWrite delivers the error and
// ignores the bytes.
struct Outgoing {
    Bytes bytes;
    uint64_t afterMs = 0;
    DWORD error = 0;
};

// These faults are played by the device's write script; the other kinds are applied in
// ModelLink::OnWrite.
bool IsWriteFault(FaultKind kind)
{
    return kind == FaultKind::ShortWrite || kind == FaultKind::StallWrite ||
           kind == FaultKind::FailWrite || kind == FaultKind::SlowWrite;
}

// Fields a fault does not set keep WriteStep's defaults, so a short write still completes at once
// and a slow one still takes all its bytes.
WriteStep StepFor(const Fault& fault)
{
    WriteStep step;
    switch (fault.kind) {
    case FaultKind::ShortWrite:
        step.bytes = fault.bytes;
        break;
    case FaultKind::StallWrite:
        step.kind = WriteStep::Never;
        break;
    case FaultKind::FailWrite:
        step.kind = WriteStep::Fail;
        step.error = fault.error;
        break;
    case FaultKind::SlowWrite:
        step.afterMs = fault.delayMs;
        break;
    default:
        break;
    }
    return step;
}

// The write script must be in place before the host starts the first write:
// one step per transfer up to the last one a write fault hits.
void ScriptWriteFaults(DeviceId device, const FaultPlan& plan)
{
    std::map<unsigned, WriteStep> steps;
    for (const Fault& fault : plan.faults) {
        if (IsWriteFault(fault.kind)) {
            // try_emplace keeps the first write fault listed for a transfer; later ones for the
            // same transfer are ignored.
            steps.try_emplace(fault.transfer, StepFor(fault));
        }
    }
    if (steps.empty()) {
        return;
    }
    // Steps are used up in order, so the gaps need plain ones. A single fault on transfer 2
    // scripts two default steps and then the faulty one; transfer 3 onwards finds no step and is
    // taken whole.
    for (unsigned transfer = 0; transfer <= steps.rbegin()->first; ++transfer) {
        const auto found = steps.find(transfer);
        ScriptWrite(device, found == steps.end() ? WriteStep{} : found->second);
    }
}

// Applies one fault to every reply of a write by building a new list. OnWrite calls it once per
// fault in plan order, so faults add up: a duplicate followed by a split turns one long enough
// reply into four pieces.
void ApplyReplyFault(const Fault& fault, std::vector<Outgoing>& out)
{
    std::vector<Outgoing> result;
    for (Outgoing& reply : out) {
        switch (fault.kind) {
        case FaultKind::DropReply:
            // Continues the loop over replies, skipping the push_back that keeps the others.
            continue;
        case FaultKind::LateReply:
            reply.afterMs += fault.delayMs;
            break;
        case FaultKind::DuplicateReply:
            // This is the extra copy; the push_back after the switch adds the reply itself.
            result.push_back(reply);
            break;
        case FaultKind::CorruptReply:
            if (!reply.bytes.empty()) {
                // The modulo keeps the offset inside the reply: offset 70 in a reply of 64 bytes
                // changes byte 6.
                reply.bytes[fault.offset % reply.bytes.size()] ^= fault.mask;
            }
            break;
        case FaultKind::ShortReply:
            // The cut is capped at the reply's length, as the unsigned subtraction would wrap
            // otherwise. Cutting 10 from 64 bytes leaves 54; cutting 100 leaves an empty reply,
            // which stays in the list.
            reply.bytes.resize(reply.bytes.size() - std::min<size_t>(fault.bytes, reply.bytes.size()));
            break;
        case FaultKind::SplitReply:
            // Splits only where both pieces get at least one byte; otherwise the reply stays
            // whole. A split at 16 turns 64 bytes into 16 and 48, queued in that order with the
            // same delay.
            if (fault.bytes > 0 && fault.bytes < reply.bytes.size()) {
                Outgoing first = reply;
                first.bytes.resize(fault.bytes);
                reply.bytes.erase(reply.bytes.begin(), reply.bytes.begin() + fault.bytes);
                result.push_back(first);
            }
            break;
        case FaultKind::ReplyError:
            reply.bytes.clear();
            reply.error = fault.error;
            break;
        default:
            break;
        }
        result.push_back(reply);
    }
    out = std::move(result);
}

// Holds the model by reference, so the model must outlive the link, which stays in Links() until
// another replaces it.
class ModelLink : public DeviceBehaviour {
public:
    ModelLink(FirmwareModel& model, FaultPlan plan) : model_(model), plan_(std::move(plan)) {}

    FirmwareModel& Model() const { return model_; }

    void OnWrite(DeviceId device, const uint8_t* data, size_t size) override
    {
        // Counts the writes that reached this link, from 0. A new link starts again at 0, so a
        // plan's transfer numbers count from the attachment.
        const unsigned index = taken_++;
        Bytes bytes(data, data + size);
        for (const Fault& fault : plan_.faults) {
            if (fault.transfer != index) {
                continue;
            }
            if (fault.kind == FaultKind::Vanish) {
                // The write in flight ends with the removal's error, as a
                // device unplugged mid-handshake.
                Remove(device);
                // The model never sees this write, so its update stays where the previous one left
                // it.
                return;
            }
            if (fault.kind == FaultKind::CorruptWrite && !bytes.empty()) {
                bytes[fault.offset % bytes.size()] ^= fault.mask;
            }
        }
        std::vector<Outgoing> out;
        // Write corruption is already in `bytes`, so the model judges the damaged data and answers
        // as it would to a bad transfer. Reply faults come after, and leave the model's state
        // untouched.
        for (Reply& reply : model_.Receive(bytes.data(), bytes.size())) {
            out.push_back({std::move(reply.bytes), reply.afterMs, 0});
        }
        for (const Fault& fault : plan_.faults) {
            if (fault.transfer == index) {
                ApplyReplyFault(fault, out);
            }
        }
        for (const Outgoing& reply : out) {
            if (reply.error) {
                DeliverError(device, reply.error, reply.afterMs);
            } else {
                Deliver(device, reply.bytes, reply.afterMs);
            }
        }
    }

private:
    FirmwareModel& model_;
    FaultPlan plan_;
    unsigned taken_ = 0;
};

// A device outlives any one call: the links live as long as the process, one
// per device id (a Reset reuses ids, and attaching again replaces the link).
std::map<DeviceId, std::unique_ptr<ModelLink>>& Links()
{
    static std::map<DeviceId, std::unique_ptr<ModelLink>> links;
    return links;
}

}  // namespace

void AttachFaultyFirmwareModel(DeviceId device, FirmwareModel& model, const FaultPlan& plan)
{
    auto link = std::make_unique<ModelLink>(model, plan);
    SetBehaviour(device, link.get());
    // Assigning destroys any earlier link for this id, so it comes after SetBehaviour has pointed
    // the device at the new one.
    Links()[device] = std::move(link);
    ScriptWriteFaults(device, plan);
}

void AttachFirmwareModel(DeviceId device, FirmwareModel& model)
{
    AttachFaultyFirmwareModel(device, model, FaultPlan{});
}

DeviceId PlugInAgain(DeviceId device)
{
    const auto found = Links().find(device);
    if (found == Links().end()) {
        std::fprintf(stderr, "qvsim::PlugInAgain: device %d runs no firmware model\n", device);
        std::abort();
    }
    // Refers to the caller's model, not to the link, so it holds whatever happens to the link
    // below.
    FirmwareModel& model = found->second->Model();
    const std::u16string path = DevicePath(device);
    // Removing first ends the transfers in flight before the model forgets its update.
    Remove(device);
    model.PowerCycle();
    const DeviceId again = Attach(path);
    AttachFirmwareModel(again, model);
    return again;
}

}  // namespace qvsim
