// The transfer operations: one transfer each, the caller's count handed on.
#include <tuple>

#include <gtest/gtest.h>

#include "tests/TestSupport.h"

namespace {

class Transfers : public ConnectedDevice {};
QV_BOTH_MODES(Transfers);

// The block is three 32-bit little-endian words: 6, then the parameter 3, then the value 100
// (0x64) read through the pointer. The count of 12 is the whole block.
TEST_P(Transfers, InitWriteFirmwarePutsTheValueBehindTheParameter)
{
    const QUORVEL_UINT32 size = 100;
    QUORVEL_UINT32 count = 0;
    EXPECT_NE(InitWriteFirmware(&size, 3, &count), 0);
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(qvsim::Received(device),
              (qvsim::Bytes{0x06, 0, 0, 0, 0x03, 0, 0, 0, 0x64, 0, 0, 0}));
}

TEST_P(Transfers, UpdateFirmwareAlwaysSendsTheSameBlock)
{
    QUORVEL_UINT32 count = 0;
    EXPECT_NE(UpdateFirmware(&count), 0);
    EXPECT_NE(UpdateFirmware(&count), 0);
    // The words are 21 (0x15), 3072 (bytes 00 0C, so 0x0C00) and 0. Two calls must give two equal
    // blocks, so nothing may carry over from one call to the next.
    const qvsim::Bytes block{0x15, 0, 0, 0, 0x00, 0x0C, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(qvsim::Writes(device), (std::vector<qvsim::Bytes>{block, block}));
}

TEST_P(Transfers, WriteFirmwarePutsExactlyTheHostsBytesInOneTransfer)
{
    qvsim::Bytes data(3072);
    for (size_t i = 0; i < data.size(); ++i) {
        // Neighbouring bytes differ (3, 10, 17 and so on, wrapping at 256), so a lost or shifted
        // byte shows up in the comparison.
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    QUORVEL_UINT32 count = 0;
    EXPECT_NE(WriteFirmware(static_cast<QUORVEL_UINT32>(data.size()), data.data(), &count), 0);
    EXPECT_EQ(count, data.size());
    // Compares the list of writes, not just the joined bytes: the same data split over two
    // transfers would fail here.
    EXPECT_EQ(qvsim::Writes(device), std::vector<qvsim::Bytes>{data});
}

// The count starts at 5 to show that it is overwritten with 0. A length of zero is still passed on
// as one WriteFile call, not skipped.
TEST_P(Transfers, WriteFirmwareOfNoBytesIsAnEmptyWrite)
{
    QUORVEL_UINT32 count = 5;
    const uint8_t none = 0;
    EXPECT_NE(WriteFirmware(0, &none, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(CallsTo("WriteFile"), 1u);
}

// Two blocks of 12 bytes wait, 24 in all. One call takes the first 12 and must leave the other 12
// for the next read.
TEST_P(Transfers, ReadFirmwareReadsOneBlockAndLeavesTheRestWaiting)
{
    qvsim::Deliver(device, Block(6, 1, 3072));
    qvsim::Deliver(device, Block(21, 1, 3072));
    QUORVEL_UINT32 count = 0;
    EXPECT_NE(ReadFirmware(&count), 0);
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(qvsim::PendingInBytes(device), 12u);
}

// Five of the 12 bytes arrive. Overlapped mode compares the count with the length asked for and
// fails; blocking mode accepts what came. Both report a count of 5.
TEST_P(Transfers, AShortAcknowledgementFailsOnlyInOverlappedMode)
{
    qvsim::Deliver(device, qvsim::Bytes(5, 1));
    QUORVEL_UINT32 count = 0;
    EXPECT_EQ(ReadFirmware(&count) != 0, !Overlapped());
    EXPECT_EQ(count, 5u);
}

TEST_P(Transfers, FailuresRecordNoMessageOfTheirOwn)
{
    qvsim::ScriptWrite(device, {qvsim::WriteStep::Fail, 0, 0, ERROR_GEN_FAILURE});
    const QUORVEL_UINT32 size = 1;
    QUORVEL_UINT32 count = 0;
    EXPECT_EQ(InitWriteFirmware(&size, 1, &count), 0);
    if (Overlapped()) {
        // The first ten characters name the pipe routine, not InitWriteFirmware: the message comes
        // from the layer below, which records one in overlapped mode only.
        EXPECT_EQ(LastMessage().substr(0, 10), u"WritePipe ");
    } else {
        EXPECT_EQ(GetLastErrorMessage(), nullptr);
    }
}

// A host may pass no count: each transfer then goes as it would with one,
// whatever its outcome. The simulated system ends the process on a blocking
// transfer without a count, as Windows faults on one.
struct NullCountCase {
    const char* name;
    // Runs once the device is connected, and scripts what the transfer under test will meet.
    void (*arrange)(qvsim::DeviceId);
    int (*call)();
    // Whether the call should return nonzero, given for each mode. The two differ only for the
    // short read, which blocking mode accepts.
    bool overlappedResult;
    bool blockingResult;
};

void PrintTo(const NullCountCase& c, std::ostream* os)
{
    *os << c.name;
}

// At namespace scope so that the lambdas in the table can use it without a capture, as plain
// function pointers require.
const uint8_t kFiveBytes[5] = {1, 2, 3, 4, 5};

const NullCountCase kNullCountCases[] = {
    {"InitWriteFirmware", [](qvsim::DeviceId) {},
     [] {
         const QUORVEL_UINT32 size = 100;
         return InitWriteFirmware(&size, 3, nullptr);
     },
     true, true},
    {"WriteFirmware", [](qvsim::DeviceId) {}, [] { return WriteFirmware(5, kFiveBytes, nullptr); },
     true, true},
    {"UpdateFirmware", [](qvsim::DeviceId) {}, [] { return UpdateFirmware(nullptr); }, true, true},
    {"ReadFirmware", [](qvsim::DeviceId device) { qvsim::Deliver(device, Block(6, 1, 3072)); },
     [] { return ReadFirmware(nullptr); }, true, true},
    {"ReadFirmwareShort", [](qvsim::DeviceId device) { qvsim::Deliver(device, {1, 2, 3, 4, 5}); },
     [] { return ReadFirmware(nullptr); }, false, true},
    {"ReadFirmwareSilent", [](qvsim::DeviceId) {}, [] { return ReadFirmware(nullptr); }, false,
     false},
    {"WriteFirmwareFailing",
     [](qvsim::DeviceId device) {
         qvsim::ScriptWrite(device, {qvsim::WriteStep::Fail, 0, 0, ERROR_GEN_FAILURE});
     },
     [] { return WriteFirmware(5, kFiveBytes, nullptr); }, false, false},
    {"WriteFirmwareNeverTaken",
     [](qvsim::DeviceId device) { qvsim::ScriptWrite(device, {qvsim::WriteStep::Never}); },
     [] { return WriteFirmware(5, kFiveBytes, nullptr); }, false, false},
};

class NullCount : public ::testing::TestWithParam<std::tuple<int, NullCountCase>> {};

TEST_P(NullCount, IsNotWanted)
{
    const auto& [mode, c] = GetParam();
    const qvsim::DeviceId device = qvsim::Attach();
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    ASSERT_EQ(ConnectToTheDevice(mode), 1);
    c.arrange(device);
    // Only zero or nonzero is compared, so a case does not depend on which nonzero value reports
    // success.
    EXPECT_EQ(c.call() != 0, mode == kOverlapped ? c.overlappedResult : c.blockingResult);
    EXPECT_TRUE(qvsim::Faults().empty());
}

// Two modes with eight cases make 16 tests. The name joins the mode and the case, which keeps
// every test name unique.
INSTANTIATE_TEST_SUITE_P(, NullCount,
                         ::testing::Combine(::testing::Values(kBlocking, kOverlapped),
                                            ::testing::ValuesIn(kNullCountCases)),
                         [](const auto& info) {
                             return std::string(ModeName(std::get<0>(info.param))) +
                                    std::get<1>(info.param).name;
                         });

// No device is attached or connected here, so all four operations must fail by returning 0. The
// count starts at 9, so the final 0 shows that the failing calls overwrote it and did not leave
// the caller's old value standing.
TEST(NeverOpenedPipes, TransferOperationsFail)
{
    const QUORVEL_UINT32 size = 1;
    QUORVEL_UINT32 count = 9;
    const uint8_t data[4] = {};
    EXPECT_EQ(InitWriteFirmware(&size, 1, &count), 0);
    EXPECT_EQ(WriteFirmware(4, data, &count), 0);
    EXPECT_EQ(UpdateFirmware(&count), 0);
    EXPECT_EQ(ReadFirmware(&count), 0);
    EXPECT_EQ(count, 0u);
}

}  // namespace
