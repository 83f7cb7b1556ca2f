#include "platform/posix/sim/Faults.h"

#include <iterator>

namespace qvsim {

namespace {

constexpr unsigned kSecondChunk = kFirstChunkTransfer + 1;
constexpr unsigned kWriteQuery = 1;
constexpr DWORD kCrcError = 23;  // ERROR_CRC: what a driver reports for a damaged packet
constexpr DWORD kGenFailure = ERROR_GEN_FAILURE;

Fault On(unsigned transfer, FaultKind kind)
{
    Fault fault;
    fault.kind = kind;
    fault.transfer = transfer;
    return fault;
}

std::vector<NamedFault> BuildNamedFaults()
{
    std::vector<NamedFault> named;
    auto add = [&](std::string name, std::string description, Fault fault) {
        named.push_back({std::move(name), std::move(description), FaultPlan{{fault}}});
    };
    Fault fault = On(kSecondChunk, FaultKind::DropReply);
    add("drop-reply", "the acknowledgement of chunk 2 never comes", fault);

    // Later than the overlapped wait (2000 ms) and the blocking pipe timeout (5000 ms).
    fault = On(kSecondChunk, FaultKind::LateReply);
    fault.delayMs = 6000;
    add("late-reply", "the acknowledgement of chunk 2 comes 6 s late", fault);

    fault = On(kSecondChunk, FaultKind::ShortWrite);
    fault.bytes = 1000;
    add("short-write", "the mouse takes only 1000 bytes of chunk 2", fault);

    add("stall", "the write of chunk 2 never completes", On(kSecondChunk, FaultKind::StallWrite));

    fault = On(kSecondChunk, FaultKind::FailWrite);
    fault.error = kGenFailure;
    add("fail-write", "the write of chunk 2 fails in the driver", fault);

    add("vanish", "the mouse is unplugged as it takes chunk 2", On(kSecondChunk, FaultKind::Vanish));

    fault = On(kSecondChunk, FaultKind::ReplyError);
    fault.error = kCrcError;
    add("corrupt-ack", "the acknowledgement of chunk 2 is damaged on the wire (CRC error)", fault);

    fault = On(kSecondChunk, FaultKind::CorruptWrite);
    fault.offset = 100;
    fault.mask = 0x01;
    add("corrupt-chunk", "one bit of chunk 2 is flipped on its way to the mouse", fault);

    add("duplicate-ack", "the acknowledgement of chunk 2 comes twice",
        On(kSecondChunk, FaultKind::DuplicateReply));

    fault = On(kSecondChunk, FaultKind::SplitReply);
    fault.bytes = 5;
    add("split-ack", "the acknowledgement of chunk 2 comes in two pieces", fault);

    fault = On(kSecondChunk, FaultKind::ShortReply);
    fault.bytes = 12;
    add("empty-ack", "the acknowledgement of chunk 2 is an empty transfer", fault);

    // The top byte of the announced size: far beyond what the mouse takes.
    fault = On(2, FaultKind::CorruptWrite);
    fault.offset = 11;
    add("refuse-init", "the initialisation reaches the mouse damaged and is refused", fault);

    add("no-version", "the mouse never answers the first version query",
        On(0, FaultKind::DropReply));

    add("no-write-reply", "the mouse answers the version query but never the write query",
        On(kWriteQuery, FaultKind::DropReply));
    return named;
}

// splitmix64: the same numbers on every platform and standard library.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next()
    {
        uint64_t z = state_ += 0x9E3779B97F4A7C15ull;
        z = (z ^ z >> 30) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ z >> 27) * 0x94D049BB133111EBull;
        return z ^ z >> 31;
    }
    uint64_t Below(uint64_t bound) { return bound ? Next() % bound : 0; }
    template <typename T, size_t N>
    T Pick(const T (&values)[N])
    {
        return values[Below(N)];
    }

private:
    uint64_t state_;
};

constexpr FaultKind kAllKinds[] = {
    FaultKind::ShortWrite,   FaultKind::StallWrite,     FaultKind::FailWrite,
    FaultKind::SlowWrite,    FaultKind::CorruptWrite,   FaultKind::Vanish,
    FaultKind::DropReply,    FaultKind::LateReply,      FaultKind::DuplicateReply,
    FaultKind::CorruptReply, FaultKind::ShortReply,     FaultKind::SplitReply,
    FaultKind::ReplyError,
};

}  // namespace

const std::vector<NamedFault>& NamedFaults()
{
    static const std::vector<NamedFault> named = BuildNamedFaults();
    return named;
}

const NamedFault* FindNamedFault(std::string_view name)
{
    for (const NamedFault& fault : NamedFaults()) {
        if (fault.name == name) {
            return &fault;
        }
    }
    return nullptr;
}

const NamedFault& SlowChunks()
{
    // Every chunk of the largest image the mouse takes (1 MiB in 3072-byte chunks).
    constexpr unsigned kChunks = 1024 * 1024 / 3072 + 1;
    static const NamedFault slow = [] {
        NamedFault fault{"slow-chunks", "every chunk takes 100 ms to reach the mouse", {}};
        for (unsigned chunk = 0; chunk < kChunks; ++chunk) {
            Fault late = On(kFirstChunkTransfer + chunk, FaultKind::SlowWrite);
            late.delayMs = 100;
            fault.plan.faults.push_back(late);
        }
        return fault;
    }();
    return slow;
}

const NamedFault* FindFault(std::string_view name)
{
    return name == SlowChunks().name ? &SlowChunks() : FindNamedFault(name);
}

FaultPlan RandomFaultPlan(uint64_t seed, unsigned transfers, unsigned maxFaults)
{
    // Delays on both sides of the host's 2000 ms wait and the 5000 ms pipe timeout.
    constexpr uint64_t kDelays[] = {1, 200, 1999, 2001, 4999, 5001, 9000};
    constexpr uint32_t kSizes[] = {0, 1, 5, 11, 12, 100, 1000, 3071};
    constexpr DWORD kErrors[] = {ERROR_GEN_FAILURE, kCrcError, ERROR_DEVICE_NOT_CONNECTED,
                                 ERROR_SEM_TIMEOUT};
    Random random(seed);
    FaultPlan plan;
    const unsigned count = 1 + static_cast<unsigned>(random.Below(maxFaults ? maxFaults : 1));
    for (unsigned i = 0; i < count; ++i) {
        Fault fault;
        fault.kind = random.Pick(kAllKinds);
        fault.transfer = static_cast<unsigned>(random.Below(transfers));
        fault.bytes = random.Pick(kSizes);
        fault.delayMs = random.Pick(kDelays);
        fault.offset = static_cast<uint32_t>(random.Below(4096));
        fault.mask = static_cast<uint8_t>(1 + random.Below(255));
        fault.error = random.Pick(kErrors);
        plan.faults.push_back(fault);
    }
    return plan;
}

const char* FaultKindName(FaultKind kind)
{
    switch (kind) {
    case FaultKind::ShortWrite: return "short-write";
    case FaultKind::StallWrite: return "stall-write";
    case FaultKind::FailWrite: return "fail-write";
    case FaultKind::SlowWrite: return "slow-write";
    case FaultKind::CorruptWrite: return "corrupt-write";
    case FaultKind::Vanish: return "vanish";
    case FaultKind::DropReply: return "drop-reply";
    case FaultKind::LateReply: return "late-reply";
    case FaultKind::DuplicateReply: return "duplicate-reply";
    case FaultKind::CorruptReply: return "corrupt-reply";
    case FaultKind::ShortReply: return "short-reply";
    case FaultKind::SplitReply: return "split-reply";
    case FaultKind::ReplyError: return "reply-error";
    }
    return "?";
}

std::string DescribeFaultPlan(const FaultPlan& plan)
{
    std::string text;
    for (const Fault& fault : plan.faults) {
        text += "transfer " + std::to_string(fault.transfer) + ": " + FaultKindName(fault.kind);
        switch (fault.kind) {
        case FaultKind::ShortWrite:
        case FaultKind::ShortReply:
        case FaultKind::SplitReply:
            text += " bytes=" + std::to_string(fault.bytes);
            break;
        case FaultKind::SlowWrite:
        case FaultKind::LateReply:
            text += " delay=" + std::to_string(fault.delayMs) + "ms";
            break;
        case FaultKind::CorruptWrite:
        case FaultKind::CorruptReply:
            text += " offset=" + std::to_string(fault.offset) + " mask=" + std::to_string(fault.mask);
            break;
        case FaultKind::FailWrite:
        case FaultKind::ReplyError:
            text += " error=" + std::to_string(fault.error);
            break;
        default:
            break;
        }
        text += "\n";
    }
    return text;
}

}  // namespace qvsim
