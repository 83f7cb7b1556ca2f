// Pipe transfers and reply collection on any behaviour of the device: the input
// scripts what the device does on both pipes (deliveries of any size and delay,
// errors, zero-length transfers, completions that come only after a wait ran
// out, reads cancelled with bytes already in their buffer, writes it takes in
// part, late, never or with an error, a slow
// cancellation, a short driver timeout) and which operation the host runs, in
// overlapped or in blocking mode, on the simulation's virtual clock.
//
// After each operation:
// - nothing was written outside the destination (guard bytes on both sides);
// - every byte the device delivered and the host took is in the destination,
//   in order, and a collection that succeeded took exactly its length;
// - a transfer that succeeded reports what it moved, and in overlapped mode
//   all of it (blocking transfers succeed with whatever moved);
// - the virtual time it took is within what the waits allow;
// - no transfer is left in flight: buffers are freed at once and the clock is
//   then moved far on, so a late completion into them is a use after free;
// - the simulation saw no misuse (a record reused in flight, an endless wait);
// - the only memory kept is one message block per recorded failure.
//
// The library's module state lives for the process, so it is set up once:
// one device, connected in overlapped mode (GetTheDevice) and, with the module's
// pipe fields emptied, again in blocking mode (ConnectToTheDevice(0)). Each
// input then puts one of the two sets of pipes into the module. Between inputs
// qvsim::ClearPipes drops whatever the device still holds for later.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/ModuleState.h"
#include "include/quorvel.h"
#include "platform/posix/sim/Sim.h"
#include "transport/CommandProtocol.h"
#include "transport/PipeTransfer.h"

namespace {

constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xC3;
constexpr DWORD kUnwritten = 0xDEADBEEF;
// The library's one wait for an overlapped transfer, and the empty reads after
// which a collection gives up.
constexpr uint64_t kWaitMs = 2000;
constexpr uint64_t kMaxEmptyReads = 3;
// Far beyond any delay an input can script: whatever is still in flight then
// completes or can never complete.
constexpr uint64_t kDrainMs = 24ull * 3600 * 1000;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "reply fuzz: %s\n", what);
    std::abort();
}

void Check(bool condition, const char* what)
{
    if (!condition) {
        Fail(what);
    }
}

struct Pipes {
    LONG mode;
    HANDLE in;
    HANDLE out;
};

struct Setup {
    qvsim::DeviceId device;
    Pipes overlapped;
    Pipes blocking;
};

const Setup& TheSetup()
{
    static const Setup setup = [] {
        Setup s{};
        qvsim::SetJournal(false);
        s.device = qvsim::Attach();
        Check(GetTheDevice() == 1, "GetTheDevice failed");
        s.overlapped = {g_module.overlappedMode, g_module.inPipe, g_module.outPipe};
        g_module.inPipe = nullptr;
        g_module.outPipe = nullptr;
        Check(ConnectToTheDevice(0) == 1, "ConnectToTheDevice(0) failed");
        s.blocking = {g_module.overlappedMode, g_module.inPipe, g_module.outPipe};
        Check(s.overlapped.mode != 0 && s.blocking.mode == 0, "the two connects gave the same mode");
        return s;
    }();
    return setup;
}

void Use(const Pipes& pipes)
{
    g_module.overlappedMode = pipes.mode;
    g_module.inPipe = pipes.in;
    g_module.outPipe = pipes.out;
}

DWORD PickError(FuzzedDataProvider& in)
{
    static constexpr DWORD kErrors[] = {
        ERROR_GEN_FAILURE,     ERROR_SEM_TIMEOUT,  ERROR_OPERATION_ABORTED,    ERROR_IO_PENDING,
        ERROR_IO_INCOMPLETE,   ERROR_INVALID_HANDLE, ERROR_DEVICE_NOT_CONNECTED, ERROR_SUCCESS};
    const size_t pick = in.ConsumeIntegralInRange<size_t>(0, std::size(kErrors));
    return pick < std::size(kErrors) ? kErrors[pick] : in.ConsumeIntegral<uint16_t>();
}

qvsim::WriteStep PickWriteStep(FuzzedDataProvider& in)
{
    qvsim::WriteStep step;
    step.kind = static_cast<qvsim::WriteStep::Kind>(in.ConsumeIntegralInRange<int>(0, 3));
    step.bytes = in.ConsumeBool() ? UINT32_MAX : in.ConsumeIntegralInRange<uint32_t>(0, 256);
    step.afterMs = in.ConsumeIntegralInRange<uint64_t>(0, 7000);
    step.error = PickError(in);
    return step;
}

// A heap block with guard bytes on both sides of the part handed out.
class Guarded {
public:
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;
    explicit Guarded(size_t size) : block_(new uint8_t[size + 2 * kGuard]), size_(size)
    {
        std::memset(block_, kGuardByte, size + 2 * kGuard);
    }
    // Freed at once, so that a transfer still in flight completes into freed memory.
    ~Guarded() { delete[] block_; }
    uint8_t* data() { return block_ + kGuard; }
    void CheckGuards() const
    {
        for (size_t i = 0; i < kGuard; ++i) {
            Check(block_[i] == kGuardByte, "a byte written before the destination");
            Check(block_[kGuard + size_ + i] == kGuardByte, "a byte written after the destination");
        }
    }
private:
    uint8_t* block_;
    size_t size_;
};

enum class Operation {
    CollectReply,
    ReadPipe,
    WritePipe,
    GetFirmwareVersion,
    IsWriteable,
    ReadFirmware,
    WriteFirmware,
    UpdateFirmware,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qvsim::UseSimulation();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Setup& setup = TheSetup();
    const qvsim::DeviceId device = setup.device;
    FuzzedDataProvider in(data, size);

    const bool overlapped = in.ConsumeBool();
    Use(overlapped ? setup.overlapped : setup.blocking);
    const uint64_t cancelDelayMs = in.ConsumeIntegralInRange<uint64_t>(0, 7000);
    const uint64_t blockingTimeoutMs = in.ConsumeIntegralInRange<uint64_t>(0, 7000);
    qvsim::SetCancelDelayMs(device, cancelDelayMs);
    qvsim::SetBlockingTimeoutMs(device, blockingTimeoutMs);
    const auto operation = static_cast<Operation>(in.ConsumeIntegralInRange<int>(0, 7));
    const DWORD length = in.ConsumeIntegralInRange<DWORD>(0, 200);

    // What the device will do, and the bytes it offers on the in pipe, in order.
    std::vector<uint8_t> offered;
    const int events = in.ConsumeIntegralInRange<int>(0, 24);
    for (int i = 0; i < events && in.remaining_bytes() > 0; ++i) {
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: {
            const uint64_t afterMs = in.ConsumeIntegralInRange<uint64_t>(0, 7000);
            const std::vector<uint8_t> bytes =
                in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 220));
            qvsim::Deliver(device, bytes, afterMs);
            offered.insert(offered.end(), bytes.begin(), bytes.end());
            break;
        }
        case 1: {
            const uint64_t afterMs = in.ConsumeIntegralInRange<uint64_t>(0, 7000);
            qvsim::DeliverError(device, PickError(in), afterMs);
            break;
        }
        case 2: {
            const std::vector<uint8_t> bytes =
                in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 220));
            qvsim::DeliverAfterWait(device, bytes);
            offered.insert(offered.end(), bytes.begin(), bytes.end());
            break;
        }
        case 3: {
            const std::vector<uint8_t> bytes =
                in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 220));
            qvsim::DeliverOnCancel(device, bytes);
            offered.insert(offered.end(), bytes.begin(), bytes.end());
            break;
        }
        default:
            qvsim::ScriptWrite(device, PickWriteStep(in));
            break;
        }
    }
    const std::vector<uint8_t> payload = in.ConsumeRemainingBytes<uint8_t>();

    const size_t blocksBefore = qvsim::LiveLocalBlocks();
    const size_t allocationsBefore = qvsim::LocalAllocCalls();
    const uint64_t start = qvsim::NowMicroseconds();
    // One transfer in either direction ends within one wait and a cancellation
    // (overlapped) or within the driver's timeout (blocking).
    const uint64_t perTransferMs = overlapped ? kWaitMs + cancelDelayMs : blockingTimeoutMs;
    uint64_t boundMs = 0;

    switch (operation) {
    case Operation::CollectReply:
    case Operation::ReadPipe: {
        Guarded destination(length);
        DWORD count = kUnwritten;
        const BOOL ok = operation == Operation::CollectReply
                            ? CollectReply(destination.data(), length)
                            : ReadPipe(g_module.inPipe, destination.data(), length, &count);
        destination.CheckGuards();
        const size_t taken = offered.size() - qvsim::PendingInBytes(device);
        Check(taken <= length, "the device gave more bytes than were asked for");
        Check(std::equal(offered.begin(), offered.begin() + taken, destination.data()),
              "a byte the host took is missing from the destination or out of order");
        if (operation == Operation::CollectReply) {
            Check(!ok || taken == length, "a collection succeeded without its whole length");
            // Each read brings at least one byte or counts as empty.
            boundMs = (length + kMaxEmptyReads) * perTransferMs;
        } else {
            Check(!ok || count == taken, "a successful read reported another count than it took");
            // Blocking reads succeed with whatever arrived; overlapped ones only
            // with nothing or everything.
            Check(!ok || !overlapped || taken == 0 || taken == length,
                  "an overlapped read succeeded with a part of the asked length");
            boundMs = perTransferMs;
        }
        break;
    }
    case Operation::WritePipe:
    case Operation::WriteFirmware: {
        const DWORD size = static_cast<DWORD>(std::min<size_t>(length, payload.size()));
        Guarded source(size);
        std::copy(payload.begin(), payload.begin() + size, source.data());
        DWORD count = kUnwritten;
        const BOOL ok = operation == Operation::WritePipe
                            ? WritePipe(g_module.outPipe, source.data(), size, &count)
                            : WriteFirmware(size, source.data(), &count);
        source.CheckGuards();
        const qvsim::Bytes& received = qvsim::Received(device);
        Check(received.size() <= size &&
                  std::equal(received.begin(), received.end(), payload.begin()),
              "the device took other bytes than the host wrote");
        Check(!ok || count == received.size(), "a successful write reported another count than moved");
        // A blocking write succeeds with what the device took; an overlapped one
        // only with all of it.
        Check(!ok || !overlapped || count == size, "an overlapped write succeeded in part");
        boundMs = perTransferMs;
        break;
    }
    case Operation::GetFirmwareVersion:
        (void)GetFirmwareVersion();
        boundMs = perTransferMs + (kVersionReplyLength + kMaxEmptyReads) * perTransferMs;
        break;
    case Operation::IsWriteable:
        (void)IsWriteable();
        boundMs = perTransferMs + (sizeof(CommandBlock) + kMaxEmptyReads) * perTransferMs;
        break;
    case Operation::ReadFirmware: {
        DWORD count = kUnwritten;
        const BOOL ok = ReadFirmware(&count);
        Check(!ok || !overlapped || count == 0 || count == sizeof(CommandBlock),
              "an overlapped acknowledgement read succeeded with a part of a block");
        boundMs = perTransferMs;
        break;
    }
    case Operation::UpdateFirmware: {
        DWORD count = kUnwritten;
        const BOOL ok = UpdateFirmware(&count);
        Check(!ok || count == qvsim::Received(device).size(),
              "the update block's count differs from what the device took");
        Check(!ok || !overlapped || count == sizeof(CommandBlock),
              "an overlapped update block went out in part");
        boundMs = perTransferMs;
        break;
    }
    }

    const uint64_t elapsedMs = (qvsim::NowMicroseconds() - start) / 1000;
    if (elapsedMs > boundMs) {
        std::fprintf(stderr, "reply fuzz: took %llu ms of virtual time, at most %llu allowed\n",
                     static_cast<unsigned long long>(elapsedMs),
                     static_cast<unsigned long long>(boundMs));
        std::abort();
    }
    Check(qvsim::LiveLocalBlocks() - blocksBefore == qvsim::LocalAllocCalls() - allocationsBefore,
          "local memory kept beyond the message blocks");

    qvsim::AdvanceMs(kDrainMs);
    Check(qvsim::ClearPipes(device) == 0, "a transfer was left in flight");
    if (!qvsim::Faults().empty()) {
        std::fprintf(stderr, "reply fuzz: the simulation saw a misuse: %s\n",
                     qvsim::Faults().front().c_str());
        std::abort();
    }
    return 0;
}
