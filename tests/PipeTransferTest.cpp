// WritePipe and ReadPipe: the outcome of every kind of transfer, in both modes.
#include <thread>

#include <gtest/gtest.h>

#include "tests/TestSupport.h"
#include "transport/CommandProtocol.h"
#include "transport/PipeTransfer.h"

namespace {

using qvsim::WriteStep;

const std::u16string kIncomplete = u"Overlapped I/O event is not in a signaled state.\r\n";
const std::u16string kPending = u"Overlapped I/O operation is in progress.\r\n";
const std::u16string kGenFailure = u"A device attached to the system is not functioning.\r\n";

class OverlappedPipes : public ConnectedDevice {};
INSTANTIATE_TEST_SUITE_P(, OverlappedPipes, ::testing::Values(kOverlapped));

class BlockingPipes : public ConnectedDevice {};
INSTANTIATE_TEST_SUITE_P(, BlockingPipes, ::testing::Values(kBlocking));

// ---- Writes, overlapped

struct WriteCase {
    const char* name;
    WriteStep step;
    uint32_t length;
    BOOL result;
    DWORD count;
    const char16_t* operation;  // message left, or null for none
    DWORD code;
    bool cancelled;
};

void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class OverlappedWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(OverlappedWrite, EndsAsItsOutcomeSays)
{
    const WriteCase& c = GetParam();
    const qvsim::DeviceId device = qvsim::Attach();
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    ASSERT_EQ(ConnectToTheDevice(kOverlapped), 1);
    qvsim::ScriptWrite(device, c.step);
    qvsim::ClearJournal();

    const uint8_t data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    DWORD count = 77;
    EXPECT_EQ(WritePipe(g_module.outPipe, data, c.length, &count), c.result);
    EXPECT_EQ(count, c.count);
    if (c.operation) {
        EXPECT_EQ(LastMessage(), Message(c.operation, static_cast<int>(c.code),
                                         c.code == 996 ? kIncomplete : kGenFailure));
    } else {
        EXPECT_EQ(GetLastErrorMessage(), nullptr);
    }
    EXPECT_EQ(CallsTo("CancelIo"), c.cancelled ? 1u : 0u);
    EXPECT_TRUE(qvsim::Faults().empty());
}

INSTANTIATE_TEST_SUITE_P(
    , OverlappedWrite,
    ::testing::Values(
        WriteCase{"Complete", {WriteStep::Accept}, 12, 1, 12, nullptr, 0, false},
        WriteCase{"CompleteAfterADelay", {WriteStep::Accept, UINT32_MAX, 1999}, 12, 1, 12, nullptr,
                  0, false},
        WriteCase{"Short", {WriteStep::Accept, 8}, 12, 0, 8, nullptr, 0, false},
        WriteCase{"LengthZero", {WriteStep::Accept}, 0, 1, 0, nullptr, 0, false},
        WriteCase{"NeverCompletes", {WriteStep::Never}, 12, 0, 0, u"WritePipe", 996, true},
        WriteCase{"LaterThanTheWait", {WriteStep::Accept, UINT32_MAX, 2001}, 12, 0, 0, u"WritePipe",
                  996, true},
        WriteCase{"EndsInError", {WriteStep::Fail, 0, 0, ERROR_GEN_FAILURE}, 12, 0, 0,
                  u"WritePipe", 31, true},
        // Completes after the wait ran out but before the collection: the
        // collection succeeds, the wait's failure still fails the write.
        WriteCase{"CompletesBetweenWaitAndCollection", {WriteStep::AfterWait}, 12, 0, 12, nullptr,
                  0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(OverlappedPipes, AWriteThatNeverCompletesEndsAfterTheWait)
{
    qvsim::ScriptWrite(device, {WriteStep::Never});
    const uint64_t start = NowMs();
    DWORD count = 0;
    const uint8_t data[12] = {};
    EXPECT_EQ(WritePipe(g_module.outPipe, data, 12, &count), 0);
    EXPECT_EQ(NowMs() - start, 2000u);
    EXPECT_TRUE(qvsim::Received(device).empty());
}

// ---- Reads, overlapped

struct ReadCase {
    const char* name;
    void (*script)(qvsim::DeviceId);
    BOOL result;
    DWORD count;
    const char16_t* operation;
    DWORD code;
    unsigned messages;  // blocks allocated for messages in the call
    bool cancelled;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class OverlappedRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(OverlappedRead, EndsAsItsOutcomeSays)
{
    const ReadCase& c = GetParam();
    const qvsim::DeviceId device = qvsim::Attach();
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    ASSERT_EQ(ConnectToTheDevice(kOverlapped), 1);
    c.script(device);
    qvsim::ClearJournal();
    const size_t allocations = qvsim::LocalAllocCalls();

    uint8_t buffer[12] = {};
    DWORD count = 77;
    SetLastError(ERROR_GEN_FAILURE);  // what a message carries when no call failed
    EXPECT_EQ(ReadPipe(g_module.inPipe, buffer, sizeof buffer, &count), c.result);
    EXPECT_EQ(count, c.count);
    if (c.operation) {
        const std::u16string text = c.code == 996 ? kIncomplete : c.code == 997 ? kPending : kGenFailure;
        EXPECT_EQ(LastMessage(), Message(c.operation, static_cast<int>(c.code), text));
    } else {
        EXPECT_EQ(GetLastErrorMessage(), nullptr);
    }
    EXPECT_EQ(qvsim::LocalAllocCalls() - allocations, c.messages);
    EXPECT_EQ(CallsTo("CancelIo"), c.cancelled ? 1u : 0u);
    EXPECT_TRUE(qvsim::Faults().empty());
}

INSTANTIATE_TEST_SUITE_P(
    , OverlappedRead,
    ::testing::Values(
        ReadCase{"Complete", [](qvsim::DeviceId d) { qvsim::Deliver(d, qvsim::Bytes(12, 7)); }, 1,
                 12, nullptr, 0, 0, false},
        ReadCase{"NoBytes", [](qvsim::DeviceId d) { qvsim::Deliver(d, {}); }, 1, 0, nullptr, 0, 0,
                 false},
        ReadCase{"Short", [](qvsim::DeviceId d) { qvsim::Deliver(d, qvsim::Bytes(4, 7)); }, 0, 4,
                 u"ReadPipe", 31, 1, false},
        // Nothing within the wait: one message for the wait, one for the
        // collection, which is the one left.
        ReadCase{"Nothing", [](qvsim::DeviceId) {}, 0, 0, u"ReadPipe", 996, 2, true},
        ReadCase{"LaterThanTheWait",
                 [](qvsim::DeviceId d) { qvsim::Deliver(d, qvsim::Bytes(12, 7), 2001); }, 0, 0,
                 u"ReadPipe", 996, 2, true},
        ReadCase{"EndsInError",
                 [](qvsim::DeviceId d) { qvsim::DeliverError(d, ERROR_GEN_FAILURE, 10); }, 0, 0,
                 u"ReadPipe", 31, 1, true},
        // The collection succeeds after the wait ran out: the wait's message
        // stays, carrying the pending code the start left.
        ReadCase{"CompletesBetweenWaitAndCollection",
                 [](qvsim::DeviceId d) { qvsim::DeliverAfterWait(d, qvsim::Bytes(12, 7)); }, 0, 12,
                 u"ReadPipe", 997, 1, true},
        ReadCase{"ShortBetweenWaitAndCollection",
                 [](qvsim::DeviceId d) { qvsim::DeliverAfterWait(d, qvsim::Bytes(5, 7)); }, 0, 5,
                 u"ReadPipe", 997, 2, true},
        // Cancelled with part of the bytes in the buffer: they are counted,
        // and the short count adds a third message, carrying the collection's
        // code, not the cancellation's.
        ReadCase{"CancelledWithSomeBytes",
                 [](qvsim::DeviceId d) { qvsim::DeliverOnCancel(d, qvsim::Bytes(5, 7)); }, 0, 5,
                 u"ReadPipe", 996, 3, true},
        ReadCase{"CancelledWithAllBytes",
                 [](qvsim::DeviceId d) { qvsim::DeliverOnCancel(d, qvsim::Bytes(12, 7)); }, 0, 12,
                 u"ReadPipe", 996, 2, true},
        ReadCase{"CancelledWithNoBytes",
                 [](qvsim::DeviceId d) { qvsim::DeliverOnCancel(d, {}); }, 0, 0, u"ReadPipe", 996,
                 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(OverlappedPipes, AReadOfLengthZeroSucceeds)
{
    qvsim::Deliver(device, {});
    uint8_t buffer[1];
    DWORD count = 77;
    EXPECT_EQ(ReadPipe(g_module.inPipe, buffer, 0, &count), 1);
    EXPECT_EQ(count, 0u);
}

TEST_P(OverlappedPipes, AShortReadLeavesTheBytesThatArrived)
{
    qvsim::Deliver(device, {0xA1, 0xA2, 0xA3, 0xA4});
    uint8_t buffer[12] = {};
    DWORD count = 0;
    EXPECT_EQ(ReadPipe(g_module.inPipe, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(buffer[0], 0xA1);
    EXPECT_EQ(buffer[3], 0xA4);
    EXPECT_EQ(buffer[4], 0);
}

// ---- Blocking

TEST_P(BlockingPipes, AReadSucceedsWithWhateverArrived)
{
    qvsim::Deliver(device, qvsim::Bytes(100, 5));
    uint8_t buffer[160] = {};
    DWORD count = 0;
    EXPECT_NE(ReadPipe(g_module.inPipe, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 100u);
    EXPECT_EQ(GetLastErrorMessage(), nullptr);
    EXPECT_EQ(CallsTo("WaitForSingleObject"), 0u);
}

TEST_P(BlockingPipes, AFailedWriteReturnsThePlatformsResultAndRecordsNothing)
{
    qvsim::ScriptWrite(device, {WriteStep::Fail, 0, 0, ERROR_GEN_FAILURE});
    const uint8_t data[12] = {};
    DWORD count = 0;
    EXPECT_EQ(WritePipe(g_module.outPipe, data, 12, &count), 0);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_EQ(GetLastErrorMessage(), nullptr);
    EXPECT_EQ(CallsTo("CancelIo"), 0u);
}

TEST_P(BlockingPipes, AShortWriteIsNotComparedWithTheLength)
{
    qvsim::ScriptWrite(device, {WriteStep::Accept, 8});
    const uint8_t data[12] = {};
    DWORD count = 0;
    EXPECT_NE(WritePipe(g_module.outPipe, data, 12, &count), 0);
    EXPECT_EQ(count, 8u);
}

TEST_P(BlockingPipes, AFailedReadRecordsNothing)
{
    qvsim::DeliverError(device, ERROR_GEN_FAILURE);
    uint8_t buffer[12];
    DWORD count = 0;
    EXPECT_EQ(ReadPipe(g_module.inPipe, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    EXPECT_EQ(GetLastErrorMessage(), nullptr);
}

// Windows faults on a transfer without a count and without an OVERLAPPED
// record; the simulated system ends the process, so a library that passed a
// host's null count on would fail its tests here as it would crash there.
TEST_P(BlockingPipes, ATransferWithoutACountOrARecordEndsTheProcess)
{
    uint8_t buffer[12] = {};
    EXPECT_DEATH(ReadFile(g_module.inPipe, buffer, 12, nullptr, nullptr),
                 "ReadFile without a byte count");
    EXPECT_DEATH(WriteFile(g_module.outPipe, buffer, 12, nullptr, nullptr),
                 "WriteFile without a byte count");
}

// ---- Before any pipe was opened: flag at 1, empty handles, the events at
// their load value.

TEST(UnopenedPipes, TransfersFailAfterTheWait)
{
    const uint8_t data[12] = {};
    uint8_t buffer[12];
    DWORD count = 77;
    const uint64_t start = NowMs();
    EXPECT_EQ(WritePipe(g_module.outPipe, data, 12, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(LastMessage(), Message(u"WritePipe", 996, kIncomplete));
    EXPECT_EQ(ReadPipe(g_module.inPipe, buffer, 12, &count), 0);
    EXPECT_EQ(LastMessage(), Message(u"ReadPipe", 996, kIncomplete));
    EXPECT_EQ(NowMs() - start, 4000u);
    EXPECT_TRUE(qvsim::Faults().empty());
}

// ---- A cancellation that takes effect late: the routine waits for the
// cancelled transfer, so nothing reaches the buffer after it returned.

TEST_P(OverlappedPipes, ACancelledReadHasEndedWhenTheRoutineReturns)
{
    qvsim::SetCancelDelayMs(device, 1000);
    qvsim::Deliver(device, qvsim::Bytes(12, 0xEE), 2500);  // during the cancellation

    uint8_t buffer[12] = {};
    DWORD count = 0;
    EXPECT_EQ(ReadPipe(g_module.inPipe, buffer, sizeof buffer, &count), 0);
    const qvsim::Bytes atReturn(buffer, buffer + 12);
    EXPECT_EQ(count, 12u) << "the bytes that arrived are counted, not lost";
    EXPECT_EQ(atReturn, qvsim::Bytes(12, 0xEE));

    std::fill(buffer, buffer + 12, 0);
    qvsim::AdvanceMs(10000);
    EXPECT_EQ(qvsim::Bytes(buffer, buffer + 12), qvsim::Bytes(12, 0)) << "written after return";

    qvsim::Deliver(device, qvsim::Bytes(12, 0x11));
    EXPECT_EQ(ReadPipe(g_module.inPipe, buffer, sizeof buffer, &count), 1);
    EXPECT_EQ(qvsim::Bytes(buffer, buffer + 12), qvsim::Bytes(12, 0x11));
    EXPECT_TRUE(qvsim::Faults().empty());
}

TEST_P(OverlappedPipes, ACancelledWriteHasEndedWhenTheRoutineReturns)
{
    qvsim::SetCancelDelayMs(device, 1000);
    qvsim::ScriptWrite(device, {WriteStep::Never});
    uint8_t data[12] = {};
    DWORD count = 0;
    const uint64_t start = NowMs();
    EXPECT_EQ(WritePipe(g_module.outPipe, data, 12, &count), 0);
    EXPECT_EQ(NowMs() - start, 3000u) << "returns once the cancellation took effect";
    EXPECT_EQ(count, 0u);

    std::fill(data, data + 12, 0x5A);
    EXPECT_EQ(WritePipe(g_module.outPipe, data, 12, &count), 1);
    EXPECT_EQ(qvsim::Received(device), qvsim::Bytes(12, 0x5A));
    EXPECT_TRUE(qvsim::Faults().empty());
}

// A read cancelled with part of a reply in its buffer: the bytes stay where
// they are, counted, and the collection goes on behind them.
TEST_P(OverlappedPipes, ACancelledReadKeepsTheBytesAlreadyInTheBuffer)
{
    const qvsim::Bytes reply = Block(2, 0x11223344, 0x55667788);
    qvsim::DeliverOnCancel(device, qvsim::Bytes(reply.begin(), reply.begin() + 5));
    uint8_t buffer[12] = {};
    DWORD count = 0;
    EXPECT_EQ(ReadPipe(g_module.inPipe, buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(qvsim::Bytes(buffer, buffer + 5), qvsim::Bytes(reply.begin(), reply.begin() + 5));
    EXPECT_EQ(buffer[5], 0);

    qvsim::DeliverOnCancel(device, qvsim::Bytes(reply.begin(), reply.begin() + 5));
    qvsim::Deliver(device, qvsim::Bytes(reply.begin() + 5, reply.end()));
    uint8_t collected[12] = {};
    EXPECT_EQ(CollectReply(collected, sizeof collected), 1);
    EXPECT_EQ(qvsim::Bytes(collected, collected + 12), reply);
    EXPECT_TRUE(qvsim::Faults().empty());
}

// The system resets the event as a transfer starts, also one that the driver
// then fails at once: a removed device costs the whole wait, as on Windows.
TEST_P(OverlappedPipes, ATransferOnARemovedDeviceWaitsTheWholeTime)
{
    qvsim::Remove(device);
    const uint8_t data[12] = {};
    DWORD count = 77;
    uint64_t start = NowMs();
    EXPECT_EQ(WritePipe(g_module.outPipe, data, 12, &count), 0);
    EXPECT_EQ(NowMs() - start, 2000u);
    EXPECT_EQ(LastMessage(), Message(u"WritePipe", 996, kIncomplete));

    uint8_t buffer[12];
    start = NowMs();
    EXPECT_EQ(ReadPipe(g_module.inPipe, buffer, 12, &count), 0);
    EXPECT_EQ(NowMs() - start, 2000u);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(qvsim::Faults().empty());
}

// CancelIo cancels the transfers that the calling thread started on the
// handle, not another thread's.
TEST_P(OverlappedPipes, CancelIoCancelsOnlyTheCallingThreadsTransfers)
{
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED other{};
    other.hEvent = event;
    uint8_t otherBuffer[12] = {};
    std::thread([&] {
        EXPECT_FALSE(ReadFile(g_module.inPipe, otherBuffer, 12, nullptr, &other));
        EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    }).join();

    EXPECT_TRUE(CancelIo(g_module.inPipe));
    qvsim::AdvanceMs(10);
    EXPECT_EQ(other.Internal, 0x103u) << "still pending";
    qvsim::Deliver(device, qvsim::Bytes(12, 0x42));
    DWORD count = 0;
    EXPECT_TRUE(GetOverlappedResult(g_module.inPipe, &other, &count, TRUE));
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(qvsim::Bytes(otherBuffer, otherBuffer + 12), qvsim::Bytes(12, 0x42));

    std::thread([&] {
        EXPECT_FALSE(ReadFile(g_module.inPipe, otherBuffer, 12, nullptr, &other));
        EXPECT_TRUE(CancelIo(g_module.inPipe));
        DWORD n = 0;
        EXPECT_FALSE(GetOverlappedResult(g_module.inPipe, &other, &n, TRUE));
        EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED) << "its own thread cancels it";
    }).join();
    CloseHandle(event);
    EXPECT_TRUE(qvsim::Faults().empty());
}

// The one test on the real clock: the 2000 ms bound is real time there.
TEST_P(OverlappedPipes, TheWaitIsTwoSecondsOnTheRealClock)
{
    qvsim::UseRealClock(true);
    uint8_t buffer[12];
    DWORD count = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadPipe(g_module.inPipe, buffer, sizeof buffer, &count), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(2000));
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
}

}  // namespace
