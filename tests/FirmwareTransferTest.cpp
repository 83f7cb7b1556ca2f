// The transfer operations: one transfer each, the caller's count handed on.
#include <gtest/gtest.h>

#include "tests/TestSupport.h"

namespace {

class Transfers : public ConnectedDevice {};
QV_BOTH_MODES(Transfers);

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
    const qvsim::Bytes block{0x15, 0, 0, 0, 0x00, 0x0C, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(qvsim::Writes(device), (std::vector<qvsim::Bytes>{block, block}));
}

TEST_P(Transfers, WriteFirmwarePutsExactlyTheHostsBytesInOneTransfer)
{
    qvsim::Bytes data(3072);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    QUORVEL_UINT32 count = 0;
    EXPECT_NE(WriteFirmware(static_cast<QUORVEL_UINT32>(data.size()), data.data(), &count), 0);
    EXPECT_EQ(count, data.size());
    EXPECT_EQ(qvsim::Writes(device), std::vector<qvsim::Bytes>{data});
}

TEST_P(Transfers, WriteFirmwareOfNoBytesIsAnEmptyWrite)
{
    QUORVEL_UINT32 count = 5;
    const uint8_t none = 0;
    EXPECT_NE(WriteFirmware(0, &none, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(CallsTo("WriteFile"), 1u);
}

TEST_P(Transfers, ReadFirmwareReadsOneBlockAndLeavesTheRestWaiting)
{
    qvsim::Deliver(device, Block(6, 1, 3072));
    qvsim::Deliver(device, Block(21, 1, 3072));
    QUORVEL_UINT32 count = 0;
    EXPECT_NE(ReadFirmware(&count), 0);
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(qvsim::PendingInBytes(device), 12u);
}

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
        EXPECT_EQ(LastMessage().substr(0, 10), u"WritePipe ");
    } else {
        EXPECT_EQ(GetLastErrorMessage(), nullptr);
    }
}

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
