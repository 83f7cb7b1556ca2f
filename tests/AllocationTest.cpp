// The transfer path allocates nothing: one platform transfer per call,
// straight from and into the caller's buffer. Only a recorded message takes a
// block. A counting allocator tells the library's allocations from the
// simulation's own (made inside platform calls).
#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "commands/Queries.h"
#include "tests/TestSupport.h"
#include "transport/CommandProtocol.h"
#include "transport/PipeTransfer.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<size_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t size)
{
    if (g_counting && !qvsim::InsidePlatform()) {
        ++g_allocations;
    }
    if (void* block = std::malloc(size ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

class NoAllocation : public ConnectedDevice {};
QV_BOTH_MODES(NoAllocation);

TEST_P(NoAllocation, OnTransfersExchangesAndAcknowledgements)
{
    qvsim::Deliver(device, Block(2, 1, 0));
    qvsim::Deliver(device, Block(20, 1, 0));
    qvsim::Deliver(device, Block(6, 1, 3072));
    qvsim::Bytes chunk(3072, 0x42);
    const size_t localBlocks = qvsim::LocalAllocCalls();

    g_allocations = 0;
    g_counting = true;
    EXPECT_EQ(IsSupportedCommand(6), 1u);
    EXPECT_EQ(SendInitFWCmd(1, 2), 1u);
    QUORVEL_UINT32 count = 0;
    EXPECT_NE(WriteFirmware(static_cast<QUORVEL_UINT32>(chunk.size()), chunk.data(), &count), 0);
    EXPECT_NE(ReadFirmware(&count), 0);
    g_counting = false;

    EXPECT_EQ(g_allocations, 0u);
    EXPECT_EQ(qvsim::LocalAllocCalls(), localBlocks);
    EXPECT_EQ(CallsTo("WriteFile"), 3u) << "one platform transfer per call";
    EXPECT_EQ(CallsTo("ReadFile"), 3u);
}

TEST_P(NoAllocation, ExceptForTheBlockOfARecordedMessage)
{
    const size_t localBlocks = qvsim::LocalAllocCalls();
    g_allocations = 0;
    g_counting = true;
    EXPECT_EQ(IsSupportedCommand(6), 0u);  // the device stays silent
    g_counting = false;
    EXPECT_EQ(g_allocations, 0u);
    // Overlapped: two per read that ran out (wait, collection), then the
    // operation's own; blocking: the operation's own.
    EXPECT_EQ(qvsim::LocalAllocCalls() - localBlocks, Overlapped() ? 7u : 1u);
}

}  // namespace
