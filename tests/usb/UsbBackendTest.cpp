// The USB backend through the real libusb, on a fake bus: listing, opening,
// whole updates, waits, cancellation, and what a device can do wrong. Every
// case runs in a process of its own (the module state is never reset), and
// the bus is made before anything reaches libusb.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "tests/usb/UsbTestSupport.h"
#include "transport/PipeTransfer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Members are destroyed in reverse order, so the bus, whose destructor ends the libusb context,
// goes before the model. As a member, the bus also exists before a test's body makes its first
// call to the backend. A test that adds a mouse without the model gets one that sends only what
// the test sends for it.
class UsbMouse : public ::testing::Test {
protected:
    qvsim::FirmwareModel model;  // outlives the bus that calls it
    FakeUsbBus bus;
};

// Lists the present devices as a SetupAPI program does: enumerates interfaces by index until a
// call fails, and gets each path in two calls, one for its size and one for its text. The order of
// the list is kept, as a caller compares it.
std::vector<std::u16string> ListedPaths()
{
    std::vector<std::u16string> paths;
    // The same GUID, in lower case, ends the paths that the listing test expects.
    const GUID bulk = {0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};
    const HDEVINFO list = SetupDiGetClassDevsW(&bulk, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    EXPECT_NE(list, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data;
    // SetupAPI has the caller fill in the structure's size before the call.
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(list, nullptr, &bulk, i, &data); ++i) {
        DWORD required = 0;
        // Without a buffer the call has to fail; what counts is the size it leaves in `required`.
        EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailW(list, &data, nullptr, 0, &required, nullptr));
        std::vector<uint8_t> block(required);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(block.data());
        // The size of the fixed structure, not of the block: the block's length goes in
        // separately, as `required`.
        detail->cbSize = sizeof *detail;
        EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailW(list, &data, detail, required, nullptr, nullptr));
        paths.emplace_back(detail->DevicePath);
    }
    // Tells the end of the list from a real error. It has to come before the list is destroyed, as
    // that call may change the last error.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    SetupDiDestroyDeviceInfoList(list);
    return paths;
}

// ---- Listing and opening

TEST_F(UsbMouse, ListsMiceOfTheUpdateModeIdByBusAndPortAndOpensTheFirst)
{
    // Added before the mouse on bus 1, so the expected order, 1-3 and then 2-1, cannot come from
    // the order of adding.
    const int later = bus.Add({.bus = 2, .port = 1});
    bus.Add({.bus = 1, .port = 2, .vendor = 0x046d, .product = 0xc077});  // another maker's mouse
    const int first = bus.Add({.bus = 1, .port = 3});

    // Two four-digit IDs give 17 characters and the terminator, so 32 is ample. The text is plain
    // ASCII, so copying it character by character gives valid UTF-16.
    char id[32];
    std::snprintf(id, sizeof id, "vid_%04x&pid_%04x", kUpdateModeVendor, kUpdateModeProduct);
    const std::u16string device(id, id + std::strlen(id));
    EXPECT_EQ(ListedPaths(), (std::vector<std::u16string>{
                                 u"\\\\?\\usb#" + device + u"#1-3#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}",
                                 u"\\\\?\\usb#" + device + u"#2-1#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}"}));
    ASSERT_EQ(GetTheDevice(), 1);
    // Both mice are counted, though only the first is opened; the other maker's mouse is not.
    EXPECT_EQ(g_module.deviceCount, 2);
    EXPECT_TRUE(bus.Claimed(first));
    EXPECT_TRUE(bus.DriverDetached(first)) << "a kernel driver holding interface 0 lets go";
    EXPECT_FALSE(bus.Claimed(later));
}

TEST_F(UsbMouse, AForeignDeviceAloneIsNotListed)
{
    // Flipping the two lowest bits gives a product ID that differs from the update-mode one
    // whatever this build's ID is, while the vendor stays the same.
    bus.Add({.product = kUpdateModeProduct ^ 0x0003});  // the same maker's other product
    EXPECT_EQ(QueryNumberOfDevices(), 0);
    EXPECT_EQ(GetTheDevice(), 0);
}

TEST_F(UsbMouse, BothPipesShareTheOneOpenDevice)
{
    const int mouse = bus.Add({});
    const HANDLE out = OpenPipe(PipePath(1, 1, u"PIPE_0x01"));
    // In lower case, unlike the out pipe's name: the case of the letters must not matter.
    const HANDLE in = OpenPipe(PipePath(1, 1, u"pipe_0x00"));
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(out));
    EXPECT_TRUE(bus.Claimed(mouse)) << "the in pipe still holds the device";
    EXPECT_TRUE(CloseHandle(in));
    EXPECT_FALSE(bus.Claimed(mouse)) << "the last pipe released the interface";
    // A handle closed twice is refused the second time, with no second release of the device.
    EXPECT_FALSE(CloseHandle(in));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(UsbMouse, AMousePluggedInAgainIsOpenedAfreshUnderTheSamePath)
{
    const int before = bus.Add({});
    const HANDLE oldIn = OpenPipe(PipePath(1, 1, u"PIPE_0x00"));
    ASSERT_NE(oldIn, INVALID_HANDLE_VALUE);
    // The old in pipe stays open across the unplugging, and the new mouse takes the same bus and
    // port. The path is thus the same while a stale device is still held under it.
    bus.Unplug(before);
    const int after = bus.Add({});
    // Opened for blocking transfers, so the write below needs no OVERLAPPED.
    const HANDLE out = OpenPipe(PipePath(1, 1, u"PIPE_0x01"), false);
    ASSERT_NE(out, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_TRUE(bus.Claimed(after)) << "not the handle the old pipe still holds";
    DWORD count = 0;
    EXPECT_TRUE(WriteFile(out, "twelve bytes", 12, &count, nullptr)) << GetLastError();
    EXPECT_EQ(count, 12u);
    EXPECT_EQ(bus.Writes(after).size(), 1u);
    EXPECT_TRUE(CloseHandle(oldIn));
    EXPECT_TRUE(CloseHandle(out));
}

// The endpoints in descriptor order, and which of the two pipes must open on them.
struct LayoutCase {
    const char* name;
    std::vector<FakeEndpoint> endpoints;
    bool inOpens;
    bool outOpens;
};

class EndpointLayout : public UsbMouse, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(EndpointLayout, OpensAPipeOnlyOnABulkEndpointOfItsDirection)
{
    bus.Add({.endpoints = GetParam().endpoints});
    // The pipe number is a position in the endpoint list, not an address: pipe 0 needs a bulk IN
    // endpoint in first place, pipe 1 a bulk OUT endpoint in second. With {0x01, 0x81} both
    // endpoints are bulk, yet each stands in the other's place, so neither pipe opens.
    for (const auto& [pipe, opens] : {std::pair{u"PIPE_0x00", GetParam().inOpens},
                                      std::pair{u"PIPE_0x01", GetParam().outOpens}}) {
        const HANDLE handle = OpenPipe(PipePath(1, 1, pipe));
        EXPECT_EQ(handle != INVALID_HANDLE_VALUE, opens) << Narrow(pipe);
        if (!opens) {
            EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << Narrow(pipe);
        }
    }
    // Each layout lacks at least one usable pipe, so connecting fails in all four cases, even
    // where one pipe opened above.
    EXPECT_EQ(ConnectToTheDevice(1), 0) << "the library needs both";
    EXPECT_EQ(g_module.lastErrorMessage, nullptr) << "no driver to install, no reboot notice";
}

// Each row spoils one thing: the order, the type of the IN endpoint, the type of the OUT endpoint,
// or the presence of a second endpoint.
INSTANTIATE_TEST_SUITE_P(
    , EndpointLayout,
    ::testing::Values(LayoutCase{"Swapped", {{0x01, 2}, {0x81, 2}}, false, false},
                      LayoutCase{"InterruptIn", {{0x81, 3}, {0x01, 2}}, false, true},
                      LayoutCase{"InterruptOut", {{0x81, 2}, {0x02, 3}}, true, false},
                      LayoutCase{"OnlyAnInEndpoint", {{0x81, 2}}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbMouse, AnInterfaceAnotherProgramHoldsFailsTheOpenAsBusy)
{
    // The mouse is present and its node may be opened; only the claim of interface 0 fails, which
    // sets this case apart from a missing mouse or a denied one.
    bus.HoldInterface(bus.Add({}));
    EXPECT_EQ(OpenPipe(PipePath(1, 1, u"PIPE_0x01")), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    EXPECT_EQ(SystemText(ERROR_BUSY), "The requested resource is in use.\r\n");
}

// Not on the UsbMouse fixture, which would create the bus before the body could give up root.
TEST(UsbAccess, ANodeWithoutPermissionFailsTheOpenWithAccessDenied)
{
    // Root opens anything: the case runs as nobody, in its own process.
    if (geteuid() == 0) {
        // The group goes first: once the user ID has changed, the process may no longer change its
        // group.
        ASSERT_EQ(setgid(65534), 0);
        ASSERT_EQ(setuid(65534), 0);
    }
    FakeUsbBus bus;
    const int mouse = bus.Add({});
    bus.DenyAccess(mouse);
    EXPECT_EQ(OpenPipe(PipePath(1, 1, u"PIPE_0x01")), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SystemText(ERROR_ACCESS_DENIED), "Access is denied.\r\n");
    EXPECT_EQ(GetTheDevice(), 0);
    // Listing does not depend on opening the node, so the mouse is counted although it cannot be
    // used.
    EXPECT_EQ(g_module.deviceCount, 1);
    EXPECT_EQ(g_module.lastErrorMessage, nullptr);
    PBOOL noReboot = nullptr;
    EXPECT_FALSE(UpdateDriverForPlugAndPlayDevicesW(nullptr, u"USB\\VID_1209&PID_0001", u"x.inf", 0, noReboot))
        << "Linux has no driver to install";
}

// ---- Whole updates

class UsbUpdate : public UsbMouse, public ::testing::WithParamInterface<int> {};

TEST_P(UsbUpdate, SendsTheWholeImageAndTheMouseReportsItsVersion)
{
    bus.Add({}, &model);
    const FirmwareImage image = SampleImage();
    UpdateOptions options;
    options.blocking = GetParam() == kBlocking;
    const UpdateResult result = RunUpdate(LinkedApi(), image, options);
    ASSERT_TRUE(result.ok) << FactsOf(result.failure.step).key << ": " << ProblemKey(result.failure.problem) << " / "
                           << result.failure.libraryMessage;
    EXPECT_EQ(result.oldVersion, 1.05);
    EXPECT_EQ(result.newVersion, 1.06);
    EXPECT_EQ(result.bytesSent, image.bytes.size());
    EXPECT_EQ(model.Commits(), 1u);
    // The count of bytes sent is the sender's view; this compares what arrived at the device, byte
    // for byte.
    EXPECT_EQ(model.Image(), image.bytes);
}

INSTANTIATE_TEST_SUITE_P(, UsbUpdate, ::testing::Values(kBlocking, kOverlapped),
                         [](const auto& info) { return info.param ? "Overlapped" : "Blocking"; });

// ---- Waits and cancellation

TEST(UsbWait, AReplyLaterThanOneWaitIsTakenByTheNextRead)
{
    // The delay lies between one wait of 2000 ms and two: the first read runs out at about 2000
    // ms, and the second takes the reply some 300 ms later.
    qvsim::FirmwareModel late(qvsim::FirmwareModelOptions{"1.05", 2300});
    FakeUsbBus bus;
    const int mouse = bus.Add({}, &late);
    ASSERT_EQ(GetTheDevice(), 1);
    const auto start = Clock::now();
    EXPECT_EQ(GetFirmwareVersion(), 1.05);
    EXPECT_GE(ElapsedMs(start), 2300.0);
    EXPECT_EQ(bus.ReadsSubmitted(mouse), 2u) << "the first read ran out after 2000 ms and was cancelled";
}

TEST_F(UsbMouse, AnUnansweredReadIsCancelledAfterItsWaitWithNothingMoved)
{
    bus.Add({});
    const HANDLE in = OpenPipe(PipePath(1, 1, u"PIPE_0x00"));
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    OVERLAPPED overlapped = {};
    // Manual-reset and signalled from the start. If ReadFile did not reset it, the wait below
    // would return at once instead of timing out.
    overlapped.hEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    uint8_t buffer[12];
    std::memset(buffer, 0xEE, sizeof buffer);
    // A value no transfer of 12 bytes can give, so the zero checked at the end must have been
    // written by a call.
    DWORD count = 99;
    EXPECT_FALSE(ReadFile(in, buffer, sizeof buffer, &count, &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_FALSE(GetOverlappedResult(in, &overlapped, &count, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

    const auto start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, 2000), WAIT_TIMEOUT) << "the start reset the event";
    EXPECT_GE(ElapsedMs(start), 2000.0);
    EXPECT_LT(ElapsedMs(start), 2500.0);
    EXPECT_TRUE(CancelIo(in));
    // CancelIo only asks for the cancellation; waiting here lets the read complete before its
    // result is judged.
    EXPECT_FALSE(GetOverlappedResult(in, &overlapped, &count, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, 0), WAIT_OBJECT_0) << "the cancellation completed the read";
}

TEST_F(UsbMouse, ACancelledReadReportsTheBytesItHadTaken)
{
    const int mouse = bus.Add({});
    const HANDLE in = OpenPipe(PipePath(1, 1, u"PIPE_0x00"));
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Room for two 64-byte packets, so that one full packet neither fills the read nor ends it as
    // a short packet would.
    uint8_t buffer[128] = {};
    DWORD count = 0;
    EXPECT_FALSE(ReadFile(in, buffer, sizeof buffer, &count, &overlapped));
    const qvsim::Bytes packet(64, 0x5A);
    bus.Send(mouse, packet, false);  // one whole packet; the read waits for more
    // The bytes must already be in the read before it is cancelled, or there would be nothing for
    // it to report.
    EXPECT_EQ(bus.BytesTakenByReads(mouse), 64u);
    EXPECT_FALSE(GetOverlappedResult(in, &overlapped, &count, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

    EXPECT_TRUE(CancelIo(in));
    EXPECT_FALSE(GetOverlappedResult(in, &overlapped, &count, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    EXPECT_EQ(count, 64u);
    EXPECT_EQ(qvsim::Bytes(buffer, buffer + 64), packet);
}

TEST_F(UsbMouse, CancelIoCancelsOnlyTheCallingThreadsTransfers)
{
    const int mouse = bus.Add({});
    const HANDLE in = OpenPipe(PipePath(1, 1, u"PIPE_0x00"));
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    uint8_t buffer[12] = {};
    DWORD count = 0;
    // The join makes sure the read has been started before CancelIo runs, and that its owner is
    // another thread than the one cancelling.
    std::thread([&] { ReadFile(in, buffer, sizeof buffer, &count, &overlapped); }).join();

    EXPECT_TRUE(CancelIo(in));
    EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, 50), WAIT_TIMEOUT) << "another thread's read goes on";
    bus.Send(mouse, qvsim::Bytes(12, 7));
    EXPECT_TRUE(GetOverlappedResult(in, &overlapped, &count, TRUE));
    EXPECT_EQ(count, 12u);
}

// ---- What a device can do wrong

TEST_F(UsbMouse, APacketLargerThanTheReadEndsItWithMoreData)
{
    const int mouse = bus.Add({});
    const HANDLE in = OpenPipe(PipePath(1, 1, u"PIPE_0x00"));
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    uint8_t buffer[12] = {};
    DWORD count = 0;
    EXPECT_FALSE(ReadFile(in, buffer, sizeof buffer, &count, &overlapped));
    // 20 bytes for a read with room for 12: the packet cannot be split between two reads, so this
    // one ends with an overflow.
    bus.SendOversizedPacket(mouse, qvsim::Bytes(20, 3));
    EXPECT_FALSE(GetOverlappedResult(in, &overlapped, &count, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    EXPECT_EQ(SystemText(ERROR_MORE_DATA), "More data is available.\r\n");
}

class StalledOut : public UsbMouse, public ::testing::WithParamInterface<int> {};

// Both modes fail alike, but the error shows in different places: overlapped mode leaves the
// library's message, blocking mode the last error.
TEST_P(StalledOut, FailsTheWriteWithGeneralFailure)
{
    const int mouse = bus.Add({}, &model);
    bus.StallOut(mouse);
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    ASSERT_EQ(ConnectToTheDevice(GetParam()), 1);
    const qvsim::Bytes block(12, 0);
    DWORD count = 99;
    EXPECT_EQ(WritePipe(g_module.outPipe, block.data(), 12, &count), 0);
    EXPECT_EQ(count, 0u);
    if (GetParam() == kOverlapped) {
        // This message keeps the line ending of the system's text; the one an update reports has
        // been trimmed.
        EXPECT_EQ(LibraryMessage(), "WritePipe failed with error 31: " + SystemText(ERROR_GEN_FAILURE));
    } else {
        EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    }
    EXPECT_TRUE(bus.Writes(mouse).empty());
}

INSTANTIATE_TEST_SUITE_P(, StalledOut, ::testing::Values(kBlocking, kOverlapped),
                         [](const auto& info) { return info.param ? "Overlapped" : "Blocking"; });

TEST_F(UsbMouse, AMouseUnpluggedDuringTheUpdateFailsItWithNotConnected)
{
    const int mouse = bus.Add({}, &model);
    // Transfers count from 0, so the mouse goes away at the seventh; the step checked below
    // confirms that the image was being sent by then.
    bus.VanishAtWrite(mouse, 6);  // a chunk of the image
    const UpdateResult result = RunUpdate(LinkedApi(), SampleImage(), UpdateOptions{});
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(result.failure.step, UpdateStep::WriteChunk);
    EXPECT_EQ(result.failure.libraryMessage,
              "WritePipe failed with error 1167: The device is not connected.") << "as the procedure trims it";
    // Vanishing at a write brings no word from udev. Only this removal takes the mouse off the
    // bus's listing.
    bus.RemoveFromSysfs(mouse);
    EXPECT_EQ(QueryNumberOfDevices(), 0);
}

TEST_F(UsbMouse, AReadInFlightWhenTheMouseIsUnpluggedEndsWithNotConnected)
{
    const int mouse = bus.Add({});
    const HANDLE in = OpenPipe(PipePath(1, 1, u"PIPE_0x00"));
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    uint8_t buffer[12] = {};
    DWORD count = 0;
    EXPECT_FALSE(ReadFile(in, buffer, sizeof buffer, &count, &overlapped));
    bus.Unplug(mouse);
    EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, 2000), WAIT_OBJECT_0);
    EXPECT_FALSE(GetOverlappedResult(in, &overlapped, &count, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);

    // The same record and event are used again: the event is still signalled from the first
    // completion, which is how the checks below can tell that a failed start did not reset it.
    EXPECT_FALSE(ReadFile(in, buffer, sizeof buffer, &count, &overlapped));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED) << "a later start fails at once";
    EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, 0), WAIT_OBJECT_0) << "and leaves the event as it was";
    EXPECT_FALSE(GetOverlappedResult(in, &overlapped, &count, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE) << "its record stays pending";
    EXPECT_TRUE(ListedPaths().empty());
    EXPECT_EQ(OpenPipe(PipePath(1, 1, u"PIPE_0x01")), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(UsbMouse, ABlockingReadInFlightWhenTheMouseIsUnpluggedEndsWithNotConnected)
{
    const int mouse = bus.Add({});
    const HANDLE in = OpenPipe(PipePath(1, 1, u"PIPE_0x00"), false);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    std::thread unplug([&] {
        // Unplugging before the read is submitted would test a start that fails, not a read in
        // flight.
        while (bus.ReadsSubmitted(mouse) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Gives the reading thread time to get from submitting the transfer into its wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bus.Unplug(mouse);
    });
    uint8_t buffer[12] = {};
    DWORD count = 99;
    EXPECT_FALSE(ReadFile(in, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(count, 0u);
    // The thread uses locals of this test by reference, and destroying it unjoined would end the
    // process.
    unplug.join();
}

}  // namespace
