// Misbehaviour of the simulated mouse, planned in advance: which transfer it
// hits and what happens to it. The same plan gives the same run, on either
// clock, so a failing soak seed can be replayed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/sim/Sim.h"
#include "platform/posix/sim/FirmwareModel.h"

namespace qvsim {

enum class FaultKind {
    // On a write transfer, counted in the order the host starts them
    // (scripted through ScriptWrite before the first write).
    ShortWrite,  // the device takes only `bytes` of it
    StallWrite,  // it never completes by itself
    FailWrite,   // it fails at once with `error`
    SlowWrite,   // it completes `delayMs` after its start
    // On a write the device took, counted in the order it took them. The two
    // counts part only after a write that failed or never completed.
    CorruptWrite,    // byte `offset` (modulo the length) reaches the mouse XORed with `mask`
    Vanish,          // the device goes away as it takes the write, before it answers
    DropReply,       // its replies are never sent
    LateReply,       // its replies come `delayMs` later
    DuplicateReply,  // each of its replies comes twice
    CorruptReply,    // byte `offset` (modulo the length) of each reply XORed with `mask`
    ShortReply,      // each reply loses its last `bytes` (all of them: an empty transfer)
    SplitReply,      // each reply comes as two transfers, the first `bytes` long
    ReplyError,      // the read that would bring each reply fails with `error`
};

struct Fault {
    FaultKind kind = FaultKind::DropReply;
    unsigned transfer = 0;  // 0: the first write since the plan was attached
    uint32_t bytes = 0;
    uint64_t delayMs = 0;
    uint32_t offset = 0;
    uint8_t mask = 0xFF;
    DWORD error = ERROR_GEN_FAILURE;
};

// Faults on the same transfer apply in this order; of several write faults
// on one transfer only the first counts.
struct FaultPlan {
    std::vector<Fault> faults;
};

// The write transfers of one update by the procedure, for aiming a fault:
// version, write query, initialisation, write initialisation, then the chunks.
constexpr unsigned kFirstChunkTransfer = 4;

// Like AttachFirmwareModel, with the plan applied to the device's transfers.
void AttachFaultyFirmwareModel(DeviceId device, FirmwareModel& model, const FaultPlan& plan);

// The faults the updater's --sim-fault names.
struct NamedFault {
    std::string name;
    std::string description;
    FaultPlan plan;
};
const std::vector<NamedFault>& NamedFaults();
const NamedFault* FindNamedFault(std::string_view name);
// Not a failure: chunks slow enough to watch, or to press Ctrl-C during.
const NamedFault& SlowChunks();
// Either of the two above, by name; null for an unknown name.
const NamedFault* FindFault(std::string_view name);

// A plan of one to `maxFaults` faults of every kind on the first `transfers`
// write transfers, the same for the same seed on every platform.
FaultPlan RandomFaultPlan(uint64_t seed, unsigned transfers, unsigned maxFaults = 3);

const char* FaultKindName(FaultKind kind);
// One line per fault, to replay or report a run.
std::string DescribeFaultPlan(const FaultPlan& plan);

}  // namespace qvsim
