// Command blocks and the collection of fixed-length replies.
#include <gtest/gtest.h>

#include "tests/TestSupport.h"
#include "transport/CommandProtocol.h"

namespace {

// Feeds a simulated device pieces of a reply, lets CollectReply gather them into a fixed-size
// buffer, and checks the bytes and the number of reads. Deliver queues a piece, optionally with a
// delay, and has to run before CollectReply, which does the waiting. Collection holds the cases
// that do not depend on the kind of read; OverlappedCollection runs in overlapped mode alone,
// where waits and short reads have outcomes of their own.
class Collection : public ConnectedDevice {};
QV_BOTH_MODES(Collection);

class OverlappedCollection : public ConnectedDevice {};
INSTANTIATE_TEST_SUITE_P(, OverlappedCollection, ::testing::Values(kOverlapped));

TEST(CommandBlock, IsThreeLittleEndianWordsInFieldOrder)
{
    const CommandBlock block = {0x14, 0x09, 0x07};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
    EXPECT_EQ(qvsim::Bytes(bytes, bytes + sizeof block), Block(20, 9, 7));
    // Checks the Block helper against literal bytes, so that the comparison above does not rest on
    // the helper alone: 20 is 0x14, stored lowest byte first.
    EXPECT_EQ(Block(20, 9, 7),
              (qvsim::Bytes{0x14, 0, 0, 0, 0x09, 0, 0, 0, 0x07, 0, 0, 0}));
}

TEST_P(Collection, SendsTheBlockInOneTransferOfTwelveBytes)
{
    const CommandBlock block = {UpdateCmd, 3072, 0};
    DWORD count = 0;
    EXPECT_NE(SendCommandBlock(&block, &count), 0);
    // The journal has one entry for each transfer, so a block sent word by word would give three
    // entries and fail here.
    EXPECT_EQ(qvsim::Writes(device), std::vector<qvsim::Bytes>{Block(21, 3072, 0)});
}

TEST_P(Collection, PutsPiecesBehindWhatArrived)
{
    const qvsim::Bytes reply = Block(2, 0xCAFE, 0x55);
    qvsim::Deliver(device, qvsim::Bytes(reply.begin(), reply.begin() + 4));
    qvsim::Deliver(device, qvsim::Bytes(reply.begin() + 4, reply.end()), 5);
    CommandBlock block = {};
    EXPECT_NE(CollectReply(&block, sizeof block), 0);
    EXPECT_EQ(block.param1, 0xCAFEu);
    EXPECT_EQ(block.param2, 0x55u);
    const auto reads = qvsim::Journal();
    std::vector<DWORD> asked;
    for (const qvsim::Call& call : reads) {
        if (call.function == "ReadFile") {
            asked.push_back(call.args[0]);
        }
    }
    // The first read asks for all 12 bytes and gets 4, so the second asks for 12 - 4 = 8. Its
    // bytes must land at offset 4, or param1 would not hold 0xCAFE.
    EXPECT_EQ(asked, (std::vector<DWORD>{12, 8}));
}

TEST_P(Collection, CollectsTheVersionReplyInTwoPieces)
{
    qvsim::Bytes reply(160);
    for (size_t i = 0; i < reply.size(); ++i) {
        // Each byte holds its own index, unique below 256, so a piece put at the wrong offset
        // shows: byte 100 must be 100.
        reply[i] = static_cast<uint8_t>(i);
    }
    qvsim::Deliver(device, qvsim::Bytes(reply.begin(), reply.begin() + 100));
    qvsim::Deliver(device, qvsim::Bytes(reply.begin() + 100, reply.end()));
    uint8_t buffer[160] = {};
    EXPECT_NE(CollectReply(buffer, sizeof buffer), 0);
    EXPECT_EQ(qvsim::Bytes(buffer, buffer + 160), reply);
}

TEST_P(Collection, TakesBytesAlreadyWaitingAsTheReply)
{
    qvsim::Deliver(device, Block(6, 1, 12));  // an acknowledgement nobody read
    CommandBlock block = {IsSupportedCmd, 6, 0};
    DWORD count = 0;
    ASSERT_NE(SendCommandBlock(&block, &count), 0);
    EXPECT_NE(CollectReply(&block, sizeof block), 0);
    EXPECT_EQ(block.code, 6u) << "the reply's code is compared with nothing";
    EXPECT_EQ(block.param1, 1u);
}

// A device gone silent: reads that deliver nothing end the collection after
// three of them, instead of reading for ever.
TEST_P(Collection, GivesUpOnASilentDevice)
{
    CommandBlock block = {};
    const uint64_t start = NowMs();
    EXPECT_EQ(CollectReply(&block, sizeof block), 0);
    EXPECT_EQ(CallsTo("ReadFile"), 3u);
    EXPECT_LE(NowMs() - start, 3 * 5000u);
}

TEST_P(Collection, EmptyReadsDoNotEndACollectionBeforeTheBound)
{
    // Two empty reads are one short of the three that end a collection; the third brings the
    // block.
    qvsim::Deliver(device, {});
    qvsim::Deliver(device, {});
    qvsim::Deliver(device, Block(2, 9, 0));
    CommandBlock block = {};
    EXPECT_NE(CollectReply(&block, sizeof block), 0);
    EXPECT_EQ(block.param1, 9u);
}

TEST_P(OverlappedCollection, CollectsAReplyLaterThanOneWait)
{
    // The delay outlasts one read's wait but not two, hence exactly two ReadFile calls below.
    qvsim::Deliver(device, Block(20, 1, 0), 3500);
    CommandBlock block = {};
    EXPECT_NE(CollectReply(&block, sizeof block), 0);
    EXPECT_EQ(block.param1, 1u);
    EXPECT_EQ(CallsTo("ReadFile"), 2u);
}

TEST_P(OverlappedCollection, AReadThatDeliversPartFailsButTheNextAsksForTheRest)
{
    const qvsim::Bytes reply = Block(2, 0xBEEF, 0);
    qvsim::Deliver(device, qvsim::Bytes(reply.begin(), reply.begin() + 4));
    qvsim::Deliver(device, qvsim::Bytes(reply.begin() + 4, reply.end()), 100);
    CommandBlock block = {};
    EXPECT_NE(CollectReply(&block, sizeof block), 0);
    EXPECT_EQ(block.param1, 0xBEEFu);
    EXPECT_EQ(LastMessage().substr(0, 27), u"ReadPipe failed with error ") << "the short read's message stays";
}

TEST_P(OverlappedCollection, FailsWhenTheCompletingReadFails)
{
    const qvsim::Bytes reply = Block(2, 1, 0);
    qvsim::Deliver(device, qvsim::Bytes(reply.begin(), reply.begin() + 4));
    // The last 8 bytes arrive, but their read reports failure. A full buffer is not enough: the
    // result of the last read decides.
    qvsim::DeliverAfterWait(device, qvsim::Bytes(reply.begin() + 4, reply.end()));
    CommandBlock block = {};
    EXPECT_EQ(CollectReply(&block, sizeof block), 0);
    EXPECT_EQ(qvsim::PendingInBytes(device), 0u) << "all bytes arrived, the last read failed";
}

}  // namespace
