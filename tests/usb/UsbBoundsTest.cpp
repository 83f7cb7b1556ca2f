// How the USB backend ends what could otherwise last for ever: blocking
// transfers after the pipe timeout (and the cancel wait after it), a close
// that gives up on a cancellation and the threads still waiting for it, and
// opens and closes while another thread runs libusb's event handling.
// Every case runs in a process of its own; a case that hangs ends it as
// failed (WithinSeconds).
#include <atomic>
#include <cstring>
#include <thread>

#include "tests/usb/UsbTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Short enough to repeat, long enough to tell from a transfer that ends at once.
constexpr unsigned kPipeTimeoutMs = 200;
constexpr unsigned kCancelWaitMs = 200;
constexpr DWORD kErrorInvalidFunction = 1;  // a read on an out pipe
constexpr ULONG_PTR kStatusCancelled = 0xC0000120;  // what the system leaves in a cancelled record

class UsbBound : public ::testing::Test {
protected:
    FakeUsbBus bus;
};

// A wait on an event nothing signals: its event handling takes back what the
// device handed back meanwhile.
void HandleEventsFor(DWORD milliseconds)
{
    const HANDLE idle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(idle, milliseconds), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(idle));
}

// ---- Blocking transfers end after the pipe timeout, as the bulk driver's do

struct SilentCase {
    const char* name;
    const char16_t* pipe;
    bool read;
};

// A mouse that takes no data and sends none, and the case's blocking pipe.
class BlockingTimeout : public UsbBound, public ::testing::WithParamInterface<SilentCase> {
protected:
    void SetUp() override
    {
        mouse = bus.Add({});
        bus.TakeNoData(mouse);
        qvusb::SetPipeTimeoutMs(kPipeTimeoutMs);
        pipe = OpenPipe(PipePath(1, 1, GetParam().pipe), false);
        ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    }
    void TearDown() override { EXPECT_TRUE(CloseHandle(pipe)); }

    // The case's transfer, on a thread of its own; it must fail with the
    // pipe timeout's error and nothing moved.
    double TimedOutTransferMs()
    {
        BOOL ok = TRUE;
        DWORD error = 0;
        DWORD count = 99;
        const auto start = Clock::now();
        WithinSeconds(10, "a blocking transfer", [&] {
            ok = GetParam().read ? ReadFile(pipe, buffer, sizeof buffer, &count, nullptr)
                                 : WriteFile(pipe, buffer, sizeof buffer, &count, nullptr);
            error = GetLastError();
        });
        const double ms = ElapsedMs(start);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, ERROR_SEM_TIMEOUT);
        EXPECT_EQ(count, 0u);
        return ms;
    }

    int mouse = -1;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    uint8_t buffer[12] = {};
};

TEST_P(BlockingTimeout, ATransferTheMouseLeavesUnansweredFailsAfterThePipeTimeout)
{
    EXPECT_GE(TimedOutTransferMs(), kPipeTimeoutMs);
    EXPECT_EQ(SystemText(ERROR_SEM_TIMEOUT), "The semaphore timeout period has expired.\r\n");
    EXPECT_EQ(bus.TransfersNotReaped(mouse), 0u) << "the transfer was cancelled and taken back";
}

// The device takes the cancellation but never hands the transfer back: the
// call ends the cancel wait after the pipe timeout all the same. What the
// transfer brings when it does come back lands in a buffer of its own.
TEST_P(BlockingTimeout, ATransferWhoseCancellationNeverComesBackFailsOnceTheCancelWaitHasPassed)
{
    bus.KeepCancelledTransfers(mouse);
    qvusb::SetCancelWaitMs(kCancelWaitMs);
    const double ms = TimedOutTransferMs();
    EXPECT_GE(ms, kPipeTimeoutMs + kCancelWaitMs);
    EXPECT_LT(ms, kPipeTimeoutMs + kCancelWaitMs + 1000.0);
    EXPECT_EQ(bus.TransfersNotReaped(mouse), 1u) << "the mouse still holds it";

    bus.ReturnKeptTransfers(mouse, qvsim::Bytes(sizeof buffer, 0xAB));
    HandleEventsFor(200);
    EXPECT_EQ(bus.TransfersNotReaped(mouse), 0u);
    EXPECT_EQ(qvsim::Bytes(buffer, buffer + sizeof buffer), qvsim::Bytes(sizeof buffer, 0))
        << "the late bytes reached the caller's buffer";
}

INSTANTIATE_TEST_SUITE_P(, BlockingTimeout,
                         ::testing::Values(SilentCase{"Read", u"PIPE_0x00", true},
                                           SilentCase{"Write", u"PIPE_0x01", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbBound, ASilentMouseEndsABlockingVersionQueryAfterThreeTimedOutReads)
{
    const int mouse = bus.Add({});  // takes every write, answers none
    qvusb::SetPipeTimeoutMs(kPipeTimeoutMs);
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    ASSERT_EQ(ConnectToTheDevice(kBlocking), 1);
    double version = -1;
    const auto start = Clock::now();
    WithinSeconds(10, "GetFirmwareVersion in blocking mode", [&] { version = GetFirmwareVersion(); });
    EXPECT_EQ(version, 0.0);
    EXPECT_GE(ElapsedMs(start), 3.0 * kPipeTimeoutMs);
    EXPECT_EQ(bus.Writes(mouse).size(), 1u);
    EXPECT_EQ(bus.ReadsSubmitted(mouse), 3u) << "the bound on empty reads";
}

// ---- A close that gives up on a cancellation

struct Read {
    OVERLAPPED overlapped = {};
    uint8_t buffer[12] = {};

    explicit Read(bool manualReset = true) { overlapped.hEvent = CreateEventW(nullptr, manualReset, FALSE, nullptr); }
    ~Read() { CloseHandle(overlapped.hEvent); }

    bool Start(HANDLE pipe)
    {
        DWORD count = 0;
        return !ReadFile(pipe, buffer, sizeof buffer, &count, &overlapped) && GetLastError() == ERROR_IO_PENDING;
    }
};

TEST_F(UsbBound, ACloseThatGivesUpOnAReadLeavesNothingInFlightForItsRecord)
{
    const int mouse = bus.Add({});
    bus.KeepCancelledTransfers(mouse);
    qvusb::SetCancelWaitMs(kCancelWaitMs);
    const HANDLE in = OpenPipe(PipePath(1, 1, u"PIPE_0x00"));
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    Read read(false);
    ASSERT_TRUE(read.Start(in));
    const auto start = Clock::now();
    EXPECT_TRUE(CloseHandle(in));
    EXPECT_GE(ElapsedMs(start), kCancelWaitMs) << "the close waited for the cancellation";
    EXPECT_EQ(WaitForSingleObject(read.overlapped.hEvent, 0), WAIT_OBJECT_0) << "the close completed the read";

    // The same record in a start that fails on a new pipe: nothing is in
    // flight for it, and its event is no longer signalled, so the system's
    // wait would never end.
    const HANDLE out = OpenPipe(PipePath(1, 1, u"PIPE_0x01"));
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD count = 99;
    EXPECT_FALSE(ReadFile(out, read.buffer, sizeof read.buffer, &count, &read.overlapped));
    EXPECT_EQ(GetLastError(), kErrorInvalidFunction);
    BOOL ok = TRUE;
    DWORD error = 0;
    WithinSeconds(5, "GetOverlappedResult on the record of a failed start",
                  [&] {
                      ok = GetOverlappedResult(out, &read.overlapped, &count, TRUE);
                      error = GetLastError();
                  });
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(out));
}

TEST_F(UsbBound, AReadGivenUpOnThatComesBackLaterTouchesNeitherItsRecordNorItsEventNorItsBuffer)
{
    const int mouse = bus.Add({});
    bus.KeepCancelledTransfers(mouse);
    qvusb::SetCancelWaitMs(kCancelWaitMs);
    const HANDLE out = OpenPipe(PipePath(1, 1, u"PIPE_0x01"));  // keeps the device open
    const HANDLE in = OpenPipe(PipePath(1, 1, u"PIPE_0x00"));
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    Read read(false);  // an auto-reset event: a wait takes the close's signal
    ASSERT_TRUE(read.Start(in));
    EXPECT_TRUE(CloseHandle(in));
    EXPECT_EQ(WaitForSingleObject(read.overlapped.hEvent, 0), WAIT_OBJECT_0) << "the close completed the read";
    EXPECT_EQ(read.overlapped.Internal, kStatusCancelled);
    EXPECT_EQ(read.overlapped.InternalHigh, 0u);

    // The caller's record, event and buffer are its own again once the close returned.
    read.overlapped.Internal = 0x5EED;
    read.overlapped.InternalHigh = 77;
    bus.ReturnKeptTransfers(mouse, qvsim::Bytes(sizeof read.buffer, 0xAB));
    EXPECT_EQ(WaitForSingleObject(read.overlapped.hEvent, 200), WAIT_TIMEOUT);
    EXPECT_EQ(bus.TransfersNotReaped(mouse), 0u) << "the wait's event handling took the transfer back";
    EXPECT_EQ(read.overlapped.Internal, 0x5EEDu);
    EXPECT_EQ(read.overlapped.InternalHigh, 77u);
    EXPECT_EQ(qvsim::Bytes(read.buffer, read.buffer + sizeof read.buffer), qvsim::Bytes(sizeof read.buffer, 0));
    EXPECT_TRUE(CloseHandle(out));
}

// A thread still waiting for a read (a failed transfer waits for its
// cancellation so) when another thread closes the pipe and gives up on the
// read: the close completes the record as cancelled, as the system completes
// what a closed handle had in flight, so the waiter goes on.
struct WaiterCase {
    const char* name;
    bool onEvent;  // WaitForSingleObject first; else GetOverlappedResult waits
};

class WaitingBesideAClose : public UsbBound, public ::testing::WithParamInterface<WaiterCase> {};

TEST_P(WaitingBesideAClose, AWaiterOnAReadTheCloseGaveUpOnEndsWithOperationAborted)
{
    const int mouse = bus.Add({});
    bus.KeepCancelledTransfers(mouse);
    qvusb::SetCancelWaitMs(kCancelWaitMs);
    // The device stays open, so that the read can come back in the end.
    const HANDLE out = OpenPipe(PipePath(1, 1, u"PIPE_0x01"));
    const HANDLE in = OpenPipe(PipePath(1, 1, u"PIPE_0x00"));
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    Read read;
    ASSERT_TRUE(read.Start(in));
    EXPECT_TRUE(CancelIo(in));  // taken, and not handed back
    DWORD waited = WAIT_FAILED;
    BOOL ok = TRUE;
    DWORD error = 0;
    DWORD count = 99;
    WithinSeconds(10, "a wait on a read the close gave up on", [&] {
        std::thread waiter([&] {
            if (GetParam().onEvent) {
                waited = WaitForSingleObject(read.overlapped.hEvent, INFINITE);
            }
            ok = GetOverlappedResult(in, &read.overlapped, &count, TRUE);
            error = GetLastError();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the waiter is in its wait
        EXPECT_TRUE(CloseHandle(in));
        waiter.join();
    });
    if (GetParam().onEvent) {
        EXPECT_EQ(waited, WAIT_OBJECT_0);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_OPERATION_ABORTED);
    EXPECT_EQ(count, 0u);

    bus.ReturnKeptTransfers(mouse);
    HandleEventsFor(200);
    EXPECT_EQ(bus.TransfersNotReaped(mouse), 0u);
    EXPECT_TRUE(CloseHandle(out));
}

INSTANTIATE_TEST_SUITE_P(, WaitingBesideAClose,
                         ::testing::Values(WaiterCase{"OnTheResult", false}, WaiterCase{"OnTheEvent", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Opens and closes while another thread runs libusb's event handling

// One thread exchanges with mouse B: its waits run libusb's event handling,
// which completes B's reads in the backend's callback. Meanwhile this thread
// opens and closes a pipe of mouse A, with or without a read in flight to be
// cancelled.
struct ChurnCase {
    const char* name;
    bool readInFlight;
};

class ClosingBesideAWaitingThread : public UsbBound, public ::testing::WithParamInterface<ChurnCase> {};

TEST_P(ClosingBesideAWaitingThread, NeitherThreadWaitsForTheOther)
{
    constexpr int kCycles = 100;
    bus.Add({.port = 1});
    const int mouseB = bus.Add({.port = 2});
    const HANDLE inB = OpenPipe(PipePath(1, 2, u"PIPE_0x00"));
    ASSERT_NE(inB, INVALID_HANDLE_VALUE);
    std::atomic<bool> stop{false};
    int exchanges = 0;
    int failedExchanges = 0;
    int cycles = 0;
    WithinSeconds(30, "opening and closing beside a waiting thread", [&] {
        std::thread waiter([&] {
            Read read;
            while (!stop) {
                if (!read.Start(inB)) {
                    ++failedExchanges;
                    break;
                }
                bus.Send(mouseB, qvsim::Bytes(12, 0x42));
                DWORD count = 0;
                if (WaitForSingleObject(read.overlapped.hEvent, 2000) != WAIT_OBJECT_0 ||
                    !GetOverlappedResult(inB, &read.overlapped, &count, FALSE) || count != 12) {
                    ++failedExchanges;
                    break;
                }
                ++exchanges;
            }
        });
        for (; cycles < kCycles; ++cycles) {
            const HANDLE inA = OpenPipe(PipePath(1, 1, u"PIPE_0x00"));
            Read read;
            if (inA == INVALID_HANDLE_VALUE || (GetParam().readInFlight && !read.Start(inA)) || !CloseHandle(inA)) {
                break;
            }
        }
        stop = true;
        waiter.join();
    });
    EXPECT_EQ(cycles, kCycles);
    EXPECT_EQ(failedExchanges, 0);
    EXPECT_GT(exchanges, 0);
    EXPECT_TRUE(CloseHandle(inB));
}

INSTANTIATE_TEST_SUITE_P(, ClosingBesideAWaitingThread,
                         ::testing::Values(ChurnCase{"OpenAndClose", false}, ChurnCase{"CloseWithAReadInFlight", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
