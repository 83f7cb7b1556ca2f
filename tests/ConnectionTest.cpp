// Counting the device, opening its two pipes, and the driver installation.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <tuple>

#include <gtest/gtest.h>
#include <unistd.h>

#include "api/LastError.h"
#include "device/Enumeration.h"
#include "tests/TestSupport.h"

namespace {

const std::u16string kNotFound = u"The system cannot find the file specified.\r\n";

// The interface paths the system lists for the mouse in update mode (the
// build's default ID) and for another maker's device of the same class.
const std::u16string kMousePath = u"\\\\?\\usb#vid_1209&pid_0001#";
const std::u16string kForeignPath =
    u"\\\\?\\usb#vid_04b4&pid_8613#5&2a3c&0&1#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}";

std::vector<const qvsim::Call*> CallsOf(const std::string& function)
{
    std::vector<const qvsim::Call*> calls;
    for (const qvsim::Call& call : qvsim::Journal()) {
        if (call.function == function) {
            calls.push_back(&call);
        }
    }
    return calls;
}

std::u16string ExecutableFolder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string folder(path, n > 0 ? static_cast<size_t>(n) : 0);
    folder.resize(folder.rfind('/') + 1);
    return std::u16string(folder.begin(), folder.end());
}

TEST(Counting, FindsNoDeviceAndConnectsNothing)
{
    g_module.overlappedMode = 0;
    EXPECT_EQ(GetTheDevice(), 0);
    EXPECT_EQ(g_module.deviceCount, 0);
    EXPECT_EQ(g_module.overlappedMode, 0) << "no open was attempted";
    EXPECT_TRUE(CallsOf("CreateFileW").empty());
    EXPECT_TRUE(qvsim::InstallCalls().empty());
}

TEST(Counting, ConnectWithoutACountFails)
{
    qvsim::Attach();
    EXPECT_EQ(ConnectToTheDevice(1), 0);
    EXPECT_TRUE(CallsOf("CreateFileW").empty());
}

TEST(Counting, CountsEveryPresentInterfaceAndOpensTheFirst)
{
    const qvsim::DeviceId first = qvsim::Attach();
    qvsim::Attach();
    qvsim::Attach(u"\\\\?\\usb#other", GUID{1, 2, 3, {4}});  // another class
    const qvsim::DeviceId removed = qvsim::Attach();
    qvsim::Remove(removed);

    EXPECT_EQ(QueryNumberOfDevices(), 2);
    EXPECT_EQ(ConnectToTheDevice(1), 1);
    const auto opens = CallsOf("CreateFileW");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0]->text, qvsim::DevicePath(first) + u"\\PIPE_0x01");
    EXPECT_EQ(opens[1]->text, qvsim::DevicePath(first) + u"\\PIPE_0x00");
    for (const qvsim::Call* list : CallsOf("SetupDiGetClassDevsW")) {
        EXPECT_EQ(list->args[0], 0x12u);
    }
    EXPECT_EQ(CallsOf("SetupDiGetClassDevsW").size(), CallsOf("SetupDiDestroyDeviceInfoList").size());
}

TEST(Counting, ChecksTheSizeFieldsOfThisBuild)
{
    qvsim::Attach();
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    ASSERT_EQ(GetTheDevice(), 1);
    for (const qvsim::Call* call : CallsOf("SetupDiEnumDeviceInterfaces")) {
        EXPECT_EQ(call->args[1], sizeof(SP_DEVICE_INTERFACE_DATA));
    }
    const auto details = CallsOf("SetupDiGetDeviceInterfaceDetailW");
    ASSERT_EQ(details.size(), 8u);  // size query and fetch: the two counts, then each pipe
    EXPECT_EQ(details[1]->args[1], sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W));
}

TEST(Counting, AFailedListCountsMinusOneAndAConnectStillTries)
{
    qvsim::FailCall(qvsim::Api::SetupDiGetClassDevsW, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(QueryNumberOfDevices(), -1);
    EXPECT_EQ(g_module.deviceCount, -1);

    EXPECT_EQ(ConnectToTheDevice(1), 0);  // no device to open: the installer runs
    EXPECT_EQ(CallsOf("SetupDiGetClassDevsW").size(), 2u);
    EXPECT_EQ(qvsim::InstallCalls().size(), 1u);
}

TEST(Counting, AnEnumerationStoppedByAnotherErrorCountsMinusOne)
{
    qvsim::Attach();
    qvsim::Attach();
    qvsim::FailCall(qvsim::Api::SetupDiEnumDeviceInterfaces, 13, 1);
    EXPECT_EQ(QueryNumberOfDevices(), -1);
    EXPECT_EQ(CallsOf("SetupDiDestroyDeviceInfoList").size(), 1u);
}

// ---- Opening

TEST(Opening, OverlappedCreatesTheWriteEventFirstAndSharesItWithTheRecord)
{
    qvsim::Attach();
    ASSERT_EQ(GetTheDevice(), 1);
    std::vector<std::string> order;
    for (const qvsim::Call& call : qvsim::Journal()) {
        if (call.function == "CreateEventW" || call.function == "CreateFileW") {
            order.push_back(call.function + (call.function == "CreateFileW"
                                                 ? Narrow(call.text.substr(call.text.size() - 9))
                                                 : ""));
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"CreateEventW", "CreateFileWPIPE_0x01",
                                               "CreateEventW", "CreateFileWPIPE_0x00"}));
    for (const qvsim::Call* event : CallsOf("CreateEventW")) {
        EXPECT_EQ(event->args[0], 1u) << "manual reset";
        EXPECT_EQ(event->args[1], 1u) << "initially signalled";
    }
    EXPECT_EQ(g_module.writeEvent, g_module.writeOverlapped.hEvent);
    EXPECT_EQ(g_module.readEvent, g_module.readOverlapped.hEvent);
    EXPECT_NE(g_module.writeEvent, g_module.readEvent);
    for (const qvsim::Call* open : CallsOf("CreateFileW")) {
        EXPECT_EQ(open->args[0], GENERIC_READ | GENERIC_WRITE);
        EXPECT_EQ(open->args[1], FILE_SHARE_READ | FILE_SHARE_WRITE);
        EXPECT_EQ(open->args[2], OPEN_EXISTING);
        EXPECT_EQ(open->args[3], FILE_FLAG_OVERLAPPED);
    }
}

struct ModeCase {
    int mode;
    DWORD flags;
    bool events;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << "mode " << c.mode;
}

class OpeningMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OpeningMode, StoresTheModeAndOpensAccordingly)
{
    const ModeCase& c = GetParam();
    qvsim::Attach();
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    EXPECT_EQ(ConnectToTheDevice(c.mode), 1);
    EXPECT_EQ(g_module.overlappedMode, c.mode);
    EXPECT_EQ(CallsOf("CreateEventW").size(), c.events ? 2u : 0u);
    if (!c.events) {
        EXPECT_EQ(g_module.writeEvent, INVALID_HANDLE_VALUE);
        EXPECT_EQ(g_module.readOverlapped.hEvent, nullptr);
    }
    for (const qvsim::Call* open : CallsOf("CreateFileW")) {
        EXPECT_EQ(open->args[3], c.flags);
    }
}

INSTANTIATE_TEST_SUITE_P(, OpeningMode,
                         ::testing::Values(ModeCase{0, FILE_ATTRIBUTE_NORMAL, false},
                                           ModeCase{1, FILE_FLAG_OVERLAPPED, true},
                                           ModeCase{7, FILE_FLAG_OVERLAPPED, true}),
                         [](const auto& info) { return "Mode" + std::to_string(info.param.mode); });

class ConnectedAgain : public ::testing::TestWithParam<int> {};

TEST_P(ConnectedAgain, ReportsSuccessAndChangesNothing)
{
    qvsim::Attach();
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    ASSERT_EQ(ConnectToTheDevice(1), 1);
    const ModuleState before = g_module;
    qvsim::ClearJournal();

    EXPECT_EQ(ConnectToTheDevice(GetParam()), 1);
    EXPECT_EQ(GetTheDevice(), 1);
    EXPECT_TRUE(qvsim::Journal().empty());
    EXPECT_EQ(g_module.overlappedMode, before.overlappedMode);
    EXPECT_EQ(g_module.outPipe, before.outPipe);
    EXPECT_EQ(g_module.inPipe, before.inPipe);
    EXPECT_EQ(g_module.deviceCount, before.deviceCount);
}

INSTANTIATE_TEST_SUITE_P(, ConnectedAgain, ::testing::Values(0, 1, 7));

// Interface paths of any length open; 245 characters fill a 256-character
// pipe path exactly, longer ones still must not write beyond the block.
class LongPath : public ::testing::TestWithParam<size_t> {};

TEST_P(LongPath, Opens)
{
    std::u16string path = kMousePath;
    path.append(GetParam() - path.size(), u'x');
    const qvsim::DeviceId device = qvsim::Attach(path);
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    EXPECT_EQ(ConnectToTheDevice(1), 1);
    const auto opens = CallsOf("CreateFileW");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0]->text, qvsim::DevicePath(device) + u"\\PIPE_0x01");
    EXPECT_EQ(qvsim::LiveLocalBlocks(), 0u) << "the detail blocks are released";
}

INSTANTIATE_TEST_SUITE_P(, LongPath, ::testing::Values(30, 245, 246, 1000, 5000));

// A detail block is bounded at 64 KiB (which also keeps the required size
// plus the slack from wrapping): an interface that would need more is not
// counted and does not open, like any interface whose path cannot be read.
TEST(HugePath, AnInterfaceNeedingMoreThan64KiBIsNeitherCountedNorOpened)
{
    std::u16string path = kMousePath;
    path.append(32800 - path.size(), u'x');  // 4 + 2 * 32801 bytes of detail
    qvsim::Attach(path);
    EXPECT_EQ(QueryNumberOfDevices(), 0);
    g_module.deviceCount = 1;  // as if counted before the path grew
    EXPECT_EQ(ConnectToTheDevice(1), 0);
    EXPECT_TRUE(CallsOf("CreateFileW").empty());
    EXPECT_EQ(qvsim::LiveLocalBlocks(), 0u);
    for (const qvsim::Call* detail : CallsOf("SetupDiGetDeviceInterfaceDetailW")) {
        EXPECT_EQ(detail->args[0], 0u) << "only the size is asked for";
    }
}

// ---- Only the mouse: interfaces of the class whose path names another
// vendor and product are passed over by the count and by the opens.

struct PathCase {
    const char* name;
    std::u16string path;
    bool mouse;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class DevicePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(DevicePath, IsCountedOnlyWhenItNamesTheMouse)
{
    qvsim::Attach(GetParam().path);
    EXPECT_EQ(QueryNumberOfDevices(), GetParam().mouse ? 1 : 0);
}

const std::u16string kTail = u"#6&1f2e3d&0&0000#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}";

INSTANTIATE_TEST_SUITE_P(
    , DevicePath,
    ::testing::Values(
        PathCase{"LowerCase", u"\\\\?\\usb#vid_1209&pid_0001" + kTail, true},
        PathCase{"UpperCase", u"\\\\?\\USB#VID_1209&PID_0001" + kTail, true},
        PathCase{"MixedCase", u"\\\\?\\usb#Vid_1209&Pid_0001" + kTail, true},
        PathCase{"InterfaceOfACompositeDevice", u"\\\\?\\usb#vid_1209&pid_0001&mi_00" + kTail,
                 true},
        PathCase{"NothingAfterTheId", u"\\\\?\\usb#vid_1209&pid_0001", true},
        PathCase{"AnotherVendor", u"\\\\?\\usb#vid_1208&pid_0001" + kTail, false},
        PathCase{"AnotherProduct", u"\\\\?\\usb#vid_1209&pid_0002" + kTail, false},
        PathCase{"ALongerProduct", u"\\\\?\\usb#vid_1209&pid_00011" + kTail, false},
        PathCase{"ProductFirst", u"\\\\?\\usb#pid_0001&vid_1209" + kTail, false},
        PathCase{"OnlyInTheSerialNumber",
                 u"\\\\?\\usb#vid_04b4&pid_8613#vid_1209&pid_0001#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}",
                 false},
        PathCase{"NoDeviceIdField", u"\\\\?\\usb", false},
        PathCase{"AnotherEnumerator", u"\\\\?\\hid#vid_1209&pid_0001&mi_00" + kTail, false},
        PathCase{"NotAnInterfacePath", u"usb#vid_1209&pid_0001#1", false},
        PathCase{"UsbLaterInThePath", u"\\\\?\\root#usb#vid_1209&pid_0001" + kTail, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A foreign device listed first: it is not counted, no pipe of it is
// opened, and the commands reach the mouse.
TEST(ForeignDevice, ListedFirstIsNeitherCountedNorOpened)
{
    const qvsim::DeviceId foreign = qvsim::Attach(kForeignPath);
    const qvsim::DeviceId mouse = qvsim::Attach();
    qvsim::Deliver(mouse, Block(2, 1, 0));

    EXPECT_EQ(QueryNumberOfDevices(), 1);
    ASSERT_EQ(ConnectToTheDevice(1), 1);
    EXPECT_EQ(IsWriteable(), 1);

    const auto opens = CallsOf("CreateFileW");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0]->text, qvsim::DevicePath(mouse) + u"\\PIPE_0x01");
    EXPECT_EQ(opens[1]->text, qvsim::DevicePath(mouse) + u"\\PIPE_0x00");
    EXPECT_TRUE(qvsim::Received(foreign).empty());
    EXPECT_EQ(qvsim::Received(mouse), Block(2, 6, 0));
    // One list per count and per open, each destroyed.
    EXPECT_EQ(CallsOf("SetupDiGetClassDevsW").size(), 3u);
    EXPECT_EQ(CallsOf("SetupDiDestroyDeviceInfoList").size(), 3u);
    EXPECT_EQ(qvsim::LiveLocalBlocks(), 0u);
}

TEST(ForeignDevice, TheIndexCountsOnlyMice)
{
    qvsim::Attach(kForeignPath);
    const qvsim::DeviceId first = qvsim::Attach();
    qvsim::Attach(kForeignPath + u"2");
    qvsim::Attach();
    EXPECT_EQ(QueryNumberOfDevices(), 2);
    EXPECT_EQ(OpenDevicePipe(&BulkInterfaceClassGuid, kOutPipe, 1, 0) != INVALID_HANDLE_VALUE, true);
    const auto opens = CallsOf("CreateFileW");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0]->text, qvsim::DevicePath(3) + u"\\PIPE_0x01") << "the second mouse";
    EXPECT_EQ(OpenDevicePipe(&BulkInterfaceClassGuid, kOutPipe, 2, 0), INVALID_HANDLE_VALUE)
        << "no third mouse";
    EXPECT_EQ(OpenDevicePipe(&BulkInterfaceClassGuid, kInPipe, 0, 0) != INVALID_HANDLE_VALUE, true);
    EXPECT_EQ(CallsOf("CreateFileW").back()->text, qvsim::DevicePath(first) + u"\\PIPE_0x00");
    EXPECT_EQ(qvsim::LiveLocalBlocks(), 0u);
}

TEST(ForeignDevice, OnlyForeignDevicesCountZeroAndConnectNothing)
{
    const qvsim::DeviceId foreign = qvsim::Attach(kForeignPath);
    EXPECT_EQ(QueryNumberOfDevices(), 0);
    EXPECT_EQ(GetTheDevice(), 0);
    EXPECT_TRUE(CallsOf("CreateFileW").empty());
    EXPECT_TRUE(qvsim::InstallCalls().empty());
    EXPECT_TRUE(qvsim::Received(foreign).empty());
}

// The enumeration's own end decides the count, whatever the interfaces were.
TEST(ForeignDevice, AnEnumerationErrorAfterForeignInterfacesStillCountsMinusOne)
{
    qvsim::Attach(kForeignPath);
    qvsim::Attach();
    qvsim::FailCall(qvsim::Api::SetupDiEnumDeviceInterfaces, 13, 2);
    EXPECT_EQ(QueryNumberOfDevices(), -1);
    EXPECT_EQ(CallsOf("SetupDiDestroyDeviceInfoList").size(), 1u);
    EXPECT_EQ(qvsim::LiveLocalBlocks(), 0u);
}

// An interface whose path cannot be read is not known to be the mouse: the
// count passes over it, and an open that meets it fails, since which mouse
// is the index-th is then unknown.
TEST(ForeignDevice, AnUnreadablePathIsNotCountedAndFailsTheOpen)
{
    qvsim::Attach();
    qvsim::Attach();
    qvsim::FailCall(qvsim::Api::SetupDiGetDeviceInterfaceDetailW, 13);
    EXPECT_EQ(QueryNumberOfDevices(), 1);
    qvsim::FailCall(qvsim::Api::SetupDiGetDeviceInterfaceDetailW, 13);
    EXPECT_EQ(OpenDevicePipe(&BulkInterfaceClassGuid, kOutPipe, 0, 0), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CallsOf("CreateFileW").empty());
    EXPECT_EQ(CallsOf("SetupDiGetClassDevsW").size(), CallsOf("SetupDiDestroyDeviceInfoList").size());
    EXPECT_EQ(qvsim::LiveLocalBlocks(), 0u);
}

struct OpenFailure {
    const char* name;
    void (*arrange)(qvsim::DeviceId);
    bool listMade;
};

void PrintTo(const OpenFailure& c, std::ostream* os)
{
    *os << c.name;
}

class OutPipeFailure : public ::testing::TestWithParam<OpenFailure> {};

// Every way the out-pipe open can fail leaves both handles empty, releases
// what it took, and runs the installer; the next connect starts afresh.
TEST_P(OutPipeFailure, RunsTheInstallerAndLeavesNothingOpen)
{
    const qvsim::DeviceId device = qvsim::Attach();
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    GetParam().arrange(device);
    qvsim::ClearJournal();
    EXPECT_EQ(ConnectToTheDevice(1), 0);
    EXPECT_EQ(g_module.outPipe, nullptr);
    EXPECT_EQ(g_module.inPipe, nullptr);
    EXPECT_EQ(qvsim::InstallCalls().size(), 1u);
    EXPECT_EQ(qvsim::LiveLocalBlocks(), 0u);
    EXPECT_EQ(CallsOf("SetupDiDestroyDeviceInfoList").size(), GetParam().listMade ? 1u : 0u);

    qvsim::SetPipeMissing(device, 1, false);
    qvsim::SetDetailSizeUnreported(false);
    EXPECT_EQ(ConnectToTheDevice(1), 1);
    EXPECT_EQ(qvsim::InstallCalls().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    , OutPipeFailure,
    ::testing::Values(
        OpenFailure{"NoList",
                    [](qvsim::DeviceId) {
                        qvsim::FailCall(qvsim::Api::SetupDiGetClassDevsW, ERROR_INVALID_PARAMETER);
                    },
                    false},
        OpenFailure{"NoInterface",
                    [](qvsim::DeviceId) {
                        qvsim::FailCall(qvsim::Api::SetupDiEnumDeviceInterfaces, ERROR_NO_MORE_ITEMS);
                    },
                    true},
        OpenFailure{"NoDetail",
                    [](qvsim::DeviceId) {
                        qvsim::FailCall(qvsim::Api::SetupDiGetDeviceInterfaceDetailW, 13);
                    },
                    true},
        OpenFailure{"DetailSizeUnreported",
                    [](qvsim::DeviceId) { qvsim::SetDetailSizeUnreported(true); }, true},
        OpenFailure{"NoMemory",
                    [](qvsim::DeviceId) {
                        qvsim::FailCall(qvsim::Api::LocalAlloc, ERROR_NOT_ENOUGH_MEMORY);
                    },
                    true},
        OpenFailure{"MissingPipe",
                    [](qvsim::DeviceId device) { qvsim::SetPipeMissing(device, 1, true); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An out pipe refused or in use met an installed driver and a mouse that
// another program holds: nothing is installed, so the device is not restarted
// under that program. Any other reason installs as before. Once the pipe is
// free, the next connect opens it.
struct OpenErrorCase {
    DWORD error;
    bool installs;
};

void PrintTo(const OpenErrorCase& c, std::ostream* os)
{
    *os << "error " << c.error;
}

class OutPipeOpenError : public ::testing::TestWithParam<std::tuple<int, OpenErrorCase>> {};

TEST_P(OutPipeOpenError, InstallsUnlessThePipeIsHeldOrRefused)
{
    const auto& [mode, c] = GetParam();
    const qvsim::DeviceId device = qvsim::Attach();
    qvsim::SetPipeOpenError(device, 1, c.error);
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    EXPECT_EQ(ConnectToTheDevice(mode), 0);
    EXPECT_EQ(GetLastError(), c.error) << "the open's own reason decided";
    EXPECT_EQ(qvsim::InstallCalls().size(), c.installs ? 1u : 0u);
    EXPECT_EQ(g_module.outPipe, nullptr);
    EXPECT_EQ(GetLastErrorMessage(), nullptr);

    qvsim::SetPipeOpenError(device, 1, 0);
    EXPECT_EQ(ConnectToTheDevice(mode), 1);
    EXPECT_EQ(qvsim::InstallCalls().size(), c.installs ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    , OutPipeOpenError,
    ::testing::Combine(::testing::Values(kBlocking, kOverlapped),
                       ::testing::Values(OpenErrorCase{ERROR_ACCESS_DENIED, false},
                                         OpenErrorCase{ERROR_SHARING_VIOLATION, false},
                                         OpenErrorCase{ERROR_BUSY, false},
                                         OpenErrorCase{ERROR_FILE_NOT_FOUND, true},
                                         OpenErrorCase{ERROR_PATH_NOT_FOUND, true},
                                         OpenErrorCase{ERROR_GEN_FAILURE, true},
                                         OpenErrorCase{ERROR_INVALID_PARAMETER, true},
                                         OpenErrorCase{ERROR_DEVICE_NOT_CONNECTED, true})),
    [](const auto& info) {
        return std::string(ModeName(std::get<0>(info.param))) + "Error" +
               std::to_string(std::get<1>(info.param).error);
    });

// A connect retry replaces the events of the failed open; the replaced ones
// are closed, so retries do not pile up events.
TEST(Opening, AnEventReplacedByALaterOverlappedOpenIsClosed)
{
    const qvsim::DeviceId device = qvsim::Attach();
    qvsim::SetPipeMissing(device, 1, true);
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    ASSERT_EQ(ConnectToTheDevice(1), 0);
    const HANDLE firstWrite = g_module.writeEvent;
    EXPECT_TRUE(CallsOf("CloseHandle").empty()) << "nothing replaced yet";

    ASSERT_EQ(ConnectToTheDevice(1), 0);
    const auto closes = CallsOf("CloseHandle");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0]->handle, firstWrite);
    EXPECT_NE(g_module.writeEvent, firstWrite);
    EXPECT_EQ(g_module.writeOverlapped.hEvent, g_module.writeEvent);

    qvsim::SetPipeMissing(device, 1, false);
    qvsim::SetPipeMissing(device, 0, true);
    const HANDLE secondWrite = g_module.writeEvent;
    ASSERT_EQ(ConnectToTheDevice(1), 0);  // out pipe opens, in pipe fails
    const HANDLE firstRead = g_module.readEvent;
    qvsim::SetPipeMissing(device, 0, false);
    ASSERT_EQ(ConnectToTheDevice(1), 1);  // the in pipe alone, again
    std::vector<HANDLE> closed;
    for (const qvsim::Call* close : CallsOf("CloseHandle")) {
        closed.push_back(close->handle);
    }
    EXPECT_EQ(closed, (std::vector<HANDLE>{firstWrite, secondWrite, firstRead}));
    EXPECT_EQ(g_module.readOverlapped.hEvent, g_module.readEvent);
}

// ---- The unload: every pipe and event the module holds is closed, messages
// stay readable.

struct UnloadCase {
    const char* name;
    int mode;
    bool inPipeMissing;  // the connect leaves the out pipe alone open
    bool attached;
    size_t closes;
};

void PrintTo(const UnloadCase& c, std::ostream* os)
{
    *os << c.name;
}

class Unload : public ::testing::TestWithParam<UnloadCase> {};

TEST_P(Unload, ClosesEveryPipeAndEventAndKeepsTheMessages)
{
    const UnloadCase& c = GetParam();
    if (c.attached) {
        const qvsim::DeviceId device = qvsim::Attach();
        qvsim::SetPipeMissing(device, 0, c.inPipeMissing);
    }
    QueryNumberOfDevices();
    ConnectToTheDevice(c.mode);
    SetLastError(ERROR_GEN_FAILURE);
    RecordErrorMessage(TEXT("WritePipe"));
    const QUORVEL_WCHAR* message = GetLastErrorMessage();
    const std::u16string text = Text(message);
    const std::vector<HANDLE> held = {g_module.inPipe, g_module.outPipe, g_module.readEvent,
                                      g_module.writeEvent};
    qvsim::ClearJournal();

    OnProcessDetach();

    const auto closes = CallsOf("CloseHandle");
    EXPECT_EQ(closes.size(), c.closes);
    for (const qvsim::Call* close : closes) {
        EXPECT_NE(std::find(held.begin(), held.end(), close->handle), held.end())
            << "closed a handle the module did not hold";
        EXPECT_FALSE(CloseHandle(close->handle)) << "still open after the unload";
    }
    EXPECT_TRUE(CallsOf("LocalFree").empty());
    EXPECT_EQ(Text(message), text);
}

INSTANTIATE_TEST_SUITE_P(
    , Unload,
    ::testing::Values(UnloadCase{"BlockingConnected", kBlocking, false, true, 2},
                      UnloadCase{"OverlappedConnected", kOverlapped, false, true, 4},
                      UnloadCase{"OverlappedOutPipeOnly", kOverlapped, true, true, 3},
                      UnloadCase{"BlockingOutPipeOnly", kBlocking, true, true, 1},
                      UnloadCase{"NeverConnected", kOverlapped, false, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The in pipe

TEST(InPipe, AFailedOpenRecordsItsMessageAndInstallsNothing)
{
    const qvsim::DeviceId device = qvsim::Attach();
    qvsim::SetPipeMissing(device, 0, true);
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    EXPECT_EQ(ConnectToTheDevice(1), 0);
    EXPECT_EQ(LastMessage(), Message(u"ConnectToDevice", 2, kNotFound));
    EXPECT_NE(g_module.outPipe, nullptr) << "the out pipe stays open";
    EXPECT_EQ(g_module.inPipe, nullptr);
    EXPECT_TRUE(qvsim::InstallCalls().empty());
}

// Half-connected is not connected: a later connect opens the in pipe alone,
// in the out pipe's mode, and reports 1 only when that worked.
TEST(InPipe, ALaterConnectOpensOnlyTheInPipeInTheOutPipesMode)
{
    const qvsim::DeviceId device = qvsim::Attach();
    qvsim::SetPipeMissing(device, 0, true);
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    ASSERT_EQ(ConnectToTheDevice(kBlocking), 0);
    const HANDLE out = g_module.outPipe;

    qvsim::ClearJournal();
    EXPECT_EQ(GetTheDevice(), 0) << "the in pipe is still missing";
    EXPECT_EQ(LastMessage(), Message(u"ConnectToDevice", 2, kNotFound));

    qvsim::SetPipeMissing(device, 0, false);
    EXPECT_EQ(GetTheDevice(), 1);
    EXPECT_EQ(g_module.outPipe, out);
    EXPECT_NE(g_module.inPipe, nullptr);
    EXPECT_EQ(g_module.overlappedMode, kBlocking);
    const auto opens = CallsOf("CreateFileW");
    ASSERT_EQ(opens.size(), 2u);
    for (const qvsim::Call* open : opens) {
        EXPECT_EQ(Narrow(open->text.substr(open->text.size() - 9)), "PIPE_0x00");
        EXPECT_EQ(open->args[3], FILE_ATTRIBUTE_NORMAL);
    }
    EXPECT_TRUE(CallsOf("CreateEventW").empty());
    EXPECT_TRUE(qvsim::InstallCalls().empty());

    qvsim::Deliver(device, Block(2, 1, 0));
    EXPECT_EQ(IsWriteable(), 1);
}

// ---- Driver installation

struct InfCase {
    bool wow64;
    const char16_t* inf;
};

void PrintTo(const InfCase& c, std::ostream* os)
{
    *os << (c.wow64 ? "WOW64" : "32-bit");
}

class Installation : public ::testing::TestWithParam<InfCase> {};

TEST_P(Installation, PassesTheHardwareIdAndTheFullPathOfTheInfThatFits)
{
    qvsim::SetWow64(GetParam().wow64);
    qvsim::FailCall(qvsim::Api::SetupDiGetClassDevsW, ERROR_INVALID_PARAMETER);
    ASSERT_EQ(QueryNumberOfDevices(), -1);
    EXPECT_EQ(ConnectToTheDevice(1), 0);
    const auto calls = qvsim::InstallCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].parentWindowNull);
    EXPECT_EQ(calls[0].hardwareId, u"USB\\VID_1209&PID_0001");
    EXPECT_EQ(calls[0].infPath, ExecutableFolder() + GetParam().inf);
    EXPECT_EQ(calls[0].flags, INSTALLFLAG_FORCE);
}

INSTANTIATE_TEST_SUITE_P(, Installation,
                         ::testing::Values(InfCase{true, u"bulknelta64.inf"},
                                           InfCase{false, u"bulknelta32.inf"}),
                         [](const auto& info) { return info.param.wow64 ? "Wow64" : "Native32"; });

// Run with QUORVEL_TEST_NO_ISWOW64=1: the system has no IsWow64Process at all.
TEST(Wow64Missing, TakesThe32BitInf)
{
    ASSERT_NE(std::getenv("QUORVEL_TEST_NO_ISWOW64"), nullptr);
    EXPECT_EQ(g_module.isWow64Process, nullptr);
    qvsim::SetWow64(true);
    qvsim::FailCall(qvsim::Api::SetupDiGetClassDevsW, ERROR_INVALID_PARAMETER);
    QueryNumberOfDevices();
    EXPECT_EQ(ConnectToTheDevice(1), 0);
    ASSERT_EQ(qvsim::InstallCalls().size(), 1u);
    EXPECT_EQ(qvsim::InstallCalls()[0].infPath, ExecutableFolder() + u"bulknelta32.inf");
}

TEST(LoadTimeLookup, FindsIsWow64Process)
{
    EXPECT_NE(g_module.isWow64Process, nullptr);
}

TEST(LoadTimeLookup, LeavesTheDriverInstallerUnloaded)
{
    EXPECT_EQ(g_module.updateDriver, nullptr);
}

// ---- The installer's module: newdev.dll from the system folder, at the first
// installation, kept afterwards.

void FailTheOutPipe()
{
    qvsim::FailCall(qvsim::Api::SetupDiGetClassDevsW, ERROR_INVALID_PARAMETER);
}

TEST(InstallerModule, IsLoadedFromTheSystemFolderAtTheFirstInstallationAndKept)
{
    FailTheOutPipe();
    QueryNumberOfDevices();
    qvsim::ClearJournal();
    EXPECT_EQ(ConnectToTheDevice(1), 0);
    FailTheOutPipe();
    EXPECT_EQ(ConnectToTheDevice(1), 0);

    const auto loads = CallsOf("LoadLibraryExW");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(Narrow(loads[0]->text), "newdev.dll");
    EXPECT_EQ(loads[0]->args[0], LOAD_LIBRARY_SEARCH_SYSTEM32);
    const auto lookups = CallsOf("GetProcAddress");
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(Narrow(lookups[0]->text), "UpdateDriverForPlugAndPlayDevicesW");
    EXPECT_EQ(qvsim::InstallCalls().size(), 2u);
    std::vector<std::string> order;
    for (const qvsim::Call& call : qvsim::Journal()) {
        if (call.function == "LoadLibraryExW" || call.function == "GetProcAddress" ||
            call.function == "UpdateDriverForPlugAndPlayDevicesW") {
            order.push_back(call.function);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"LoadLibraryExW", "GetProcAddress",
                                               "UpdateDriverForPlugAndPlayDevicesW",
                                               "UpdateDriverForPlugAndPlayDevicesW"}));
}

struct ModuleFailureCase {
    const char* name;
    qvsim::Api call;
    DWORD error;
    const char16_t* text;
};

void PrintTo(const ModuleFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class InstallerModuleFailure : public ::testing::TestWithParam<ModuleFailureCase> {};

// A module that cannot be loaded, or lacks the installer, fails the
// installation with the system's reason as the message; nothing is kept, so
// the next installation tries again.
TEST_P(InstallerModuleFailure, FailsTheInstallationWithTheSystemsReason)
{
    qvsim::SetInstallOutcome(qvsim::InstallOutcome::NeedsRestart);
    qvsim::FailCall(GetParam().call, GetParam().error);
    FailTheOutPipe();
    QueryNumberOfDevices();
    EXPECT_EQ(ConnectToTheDevice(1), 0);
    EXPECT_TRUE(qvsim::InstallCalls().empty());
    EXPECT_EQ(LastMessage(),
              Message(u"InstallDeviceDriver", static_cast<int>(GetParam().error), GetParam().text));
    EXPECT_EQ(g_module.updateDriver, nullptr);

    FailTheOutPipe();
    EXPECT_EQ(ConnectToTheDevice(1), 0);
    EXPECT_EQ(qvsim::InstallCalls().size(), 1u);
    EXPECT_EQ(LastMessage(), u"Reboot required.");
}

INSTANTIATE_TEST_SUITE_P(
    , InstallerModuleFailure,
    ::testing::Values(
        ModuleFailureCase{"NotFound", qvsim::Api::LoadLibraryExW, ERROR_MOD_NOT_FOUND,
                          u"The specified module could not be found.\r\n"},
        // Windows before the search flags were added refuses the flag itself.
        ModuleFailureCase{"FlagRefused", qvsim::Api::LoadLibraryExW, ERROR_INVALID_PARAMETER,
                          u"The parameter is incorrect.\r\n"},
        ModuleFailureCase{"NoEntryPoint", qvsim::Api::GetProcAddress, ERROR_PROC_NOT_FOUND,
                          u"The specified procedure could not be found.\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct OutcomeCase {
    qvsim::InstallOutcome outcome;
    bool notice;
};

void PrintTo(const OutcomeCase& c, std::ostream* os)
{
    *os << static_cast<int>(c.outcome);
}

class InstallerOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(InstallerOutcome, LeavesTheRebootNoticeOnlyWhenARestartIsNeeded)
{
    SetLastError(31);
    RecordErrorMessage(TEXT("WritePipe"));
    const QUORVEL_WCHAR* earlier = GetLastErrorMessage();

    qvsim::SetInstallOutcome(GetParam().outcome);
    qvsim::FailCall(qvsim::Api::SetupDiGetClassDevsW, ERROR_INVALID_PARAMETER);
    QueryNumberOfDevices();
    EXPECT_EQ(ConnectToTheDevice(1), 0);
    if (GetParam().notice) {
        EXPECT_EQ(LastMessage(), u"Reboot required.");
    } else {
        EXPECT_EQ(GetLastErrorMessage(), earlier);
    }
}

INSTANTIATE_TEST_SUITE_P(, InstallerOutcome,
                         ::testing::Values(OutcomeCase{qvsim::InstallOutcome::Installs, false},
                                           OutcomeCase{qvsim::InstallOutcome::Fails, false},
                                           OutcomeCase{qvsim::InstallOutcome::NeedsRestart, true}));

TEST(InstallationGate, NeverRunsForACountOfZero)
{
    EXPECT_EQ(QueryNumberOfDevices(), 0);
    EXPECT_EQ(ConnectToTheDevice(1), 0);
    EXPECT_EQ(GetTheDevice(), 0);
    EXPECT_TRUE(qvsim::InstallCalls().empty());
}

// ---- The whole road

TEST(WholeRoad, CountsConnectsAndGetsAnAnswer)
{
    const qvsim::DeviceId device = qvsim::Attach();
    SetLastError(2);
    RecordErrorMessage(TEXT("ConnectToDevice"));
    const QUORVEL_WCHAR* earlier = GetLastErrorMessage();

    EXPECT_EQ(QueryNumberOfDevices(), 1);
    EXPECT_EQ(GetTheDevice(), 1);
    qvsim::Deliver(device, Block(2, 1, 0), 3);
    EXPECT_EQ(IsWriteable(), 1);
    EXPECT_EQ(qvsim::Received(device), Block(2, 6, 0));
    EXPECT_EQ(GetLastErrorMessage(), earlier) << "success leaves the message as it was";
}

}  // namespace
