// The reason of a failed transfer, read from the library's message, and the
// library's waits that the words about a silent mouse count on.
#include "programs/core/TransferReason.h"
#include "programs/core/Utf8.h"
#include "tests/updater/UpdaterTestSupport.h"

namespace {

// Checks how a code is cut out of the library's failure message, how that code becomes a reason,
// and how long the library waits when a simulated mouse stays silent. LibraryErrorCode and
// ReasonOfMessage work on plain text and need no device. The last test attaches a simulated mouse
// first, opens it through the linked exports, and compares the virtual time each call takes with
// the constants behind the window's words.
TEST(LibraryErrorCode, IsReadFromTheLibrarysMessage)
{
    EXPECT_EQ(LibraryErrorCode("ReadPipe failed with error 996: Overlapped I/O event is not in a signaled state."), 996);
    EXPECT_EQ(LibraryErrorCode("WritePipe failed with error 1167: The device is not connected."), 1167);
    EXPECT_EQ(LibraryErrorCode("ConnectToDevice failed with error 2: "), 2);
    // A number missing after "error" gives -1, just as a message without that part does, so -1
    // means that no code was found.
    EXPECT_EQ(LibraryErrorCode("ReadPipe failed with error : nothing"), -1);
    EXPECT_EQ(LibraryErrorCode("ReadPipe failed"), -1);
    EXPECT_EQ(LibraryErrorCode(""), -1);
}

TEST(TransferReason, OfEachCodeTheLibraryReports)
{
    // An empty message is None, while a message without a code, or with a code outside the known
    // ones such as 87, is Unknown. Several codes may share a reason: 996, 258 and 1460 are all
    // WaitTimedOut.
    const struct {
        const char* message;
        TransferReason reason;
    } cases[] = {
        {"", TransferReason::None},
        {"ReadPipe failed with error 996: Overlapped I/O event is not in a signaled state.",
         TransferReason::WaitTimedOut},
        {"ReadPipe failed with error 258: The wait operation timed out.", TransferReason::WaitTimedOut},
        {"ReadPipe failed with error 1460: This operation returned because the timeout period expired.",
         TransferReason::WaitTimedOut},
        {"ReadPipe failed with error 121: The semaphore timeout period has expired.", TransferReason::DriverTimedOut},
        {"WritePipe failed with error 1167: The device is not connected.", TransferReason::Disconnected},
        {"WritePipe failed with error 1168: Element not found.", TransferReason::Disconnected},
        {"WritePipe failed with error 6: The handle is invalid.", TransferReason::Disconnected},
        {"ReadPipe failed with error 23: Data error (cyclic redundancy check).", TransferReason::Damaged},
        {"WritePipe failed with error 31: A device attached to the system is not functioning.",
         TransferReason::DeviceFailure},
        {"ReadPipe failed with error 995: The I/O operation has been aborted.", TransferReason::Cancelled},
        {"ConnectToDevice failed with error 2: The system cannot find the file specified.", TransferReason::NoPipes},
        {"ConnectToDevice failed with error 3: The system cannot find the path specified.", TransferReason::NoPipes},
        {"ConnectToDevice failed with error 5: Access is denied.", TransferReason::AccessDenied},
        {"ReadPipe failed with error 87: The parameter is incorrect.", TransferReason::Unknown},
        {"something else entirely", TransferReason::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReasonOfMessage(c.message), c.reason) << c.message;
    }
    EXPECT_TRUE(IsTimeout(TransferReason::WaitTimedOut));
    EXPECT_TRUE(IsTimeout(TransferReason::DriverTimedOut));
    EXPECT_FALSE(IsTimeout(TransferReason::Disconnected));
}

// A mouse that takes every write and never answers, in overlapped mode: the
// virtual time each call costs is the wait the words say.
TEST(LibraryWaits, AreTheOnesTheWordsCountOn)
{
    const qvsim::DeviceId device = qvsim::Attach();
    const QuorvelApi api = LinkedApi();
    ASSERT_EQ(api.GetTheDevice(), 1);
    // The clock counts microseconds; the division drops a started millisecond, so 1999 counts as
    // 1.
    const auto costMs = [](const auto& call) {
        const uint64_t start = qvsim::NowMicroseconds();
        call();
        return (qvsim::NowMicroseconds() - start) / 1000;
    };
    QUORVEL_UINT32 count = 0;
    EXPECT_EQ(costMs([&] { EXPECT_EQ(api.ReadFirmware(&count), 0); }), kLibraryWaitMs);
    // One version request costs several waits, since the empty read is repeated
    // kEmptyReadsPerReply times before the call gives up with 0.0.
    EXPECT_EQ(costMs([&] { EXPECT_EQ(api.GetFirmwareVersion(), 0.0); }), kLibraryWaitMs * kEmptyReadsPerReply);
    // Has to follow the failed version request directly: the message is that of the latest
    // failure, and a later call could replace it.
    EXPECT_EQ(ReasonOfMessage(Utf8FromUtf16(api.GetLastErrorMessage())), TransferReason::WaitTimedOut);
    // A write the mouse never takes waits as long.
    qvsim::ScriptWrite(device, qvsim::WriteStep{qvsim::WriteStep::Never});
    const uint8_t chunk[16] = {};
    EXPECT_EQ(costMs([&] { EXPECT_EQ(api.WriteFirmware(sizeof chunk, chunk, &count), 0); }), kLibraryWaitMs);
}

}  // namespace
