// Counting the device, opening its two pipes, and the driver installation.
#include <climits>
#include <cstdlib>

#include <gtest/gtest.h>
#include <unistd.h>

#include "api/LastError.h"
#include "device/Enumeration.h"
#include "tests/TestSupport.h"

namespace {

const std::u16string kNotFound = u"The system cannot find the file specified.\r\n";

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
    ASSERT_EQ(details.size(), 4u);  // size query and fetch, for each pipe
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
    std::u16string path = u"\\\\?\\usb#";
    path.append(GetParam() - path.size(), u'x');
    const qvsim::DeviceId device = qvsim::Attach(path);
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    EXPECT_EQ(ConnectToTheDevice(1), 1);
    const auto opens = CallsOf("CreateFileW");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0]->text, qvsim::DevicePath(device) + u"\\PIPE_0x01");
    EXPECT_EQ(qvsim::LiveLocalBlocks(), 0u) << "the detail blocks are released";
}

INSTANTIATE_TEST_SUITE_P(, LongPath, ::testing::Values(20, 245, 246, 1000, 5000));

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

// Run with QVSIM_NO_ISWOW64=1: the system has no IsWow64Process at all.
TEST(Wow64Missing, TakesThe32BitInf)
{
    ASSERT_NE(std::getenv("QVSIM_NO_ISWOW64"), nullptr);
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
