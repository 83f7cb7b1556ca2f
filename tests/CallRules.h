// The checks that the Setup API's list calls and ReadFile and WriteFile make
// of their arguments, as one table that each bus runs (the simulated bus in
// CallRulesTest.cpp, USB in usb/UsbCallRulesTest.cpp, no bus in
// BusChoiceTest.cpp): every bus refuses a wrong call alike.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/posix/WinApi.h"

namespace callrules {

const GUID kBulk = {0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};
constexpr DWORD kInterfaces = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;

// A list of the bulk interface class, and the first interface on it.
struct Listed {
    HDEVINFO list = INVALID_HANDLE_VALUE;
    DWORD count = 0;
    SP_DEVICE_INTERFACE_DATA data = {};
    std::u16string path;
};

inline DWORD DetailSize(const std::u16string& path)
{
    return static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                              (path.size() + 1) * sizeof(WCHAR));
}

inline Listed List()
{
    Listed listed;
    listed.list = SetupDiGetClassDevsW(&kBulk, nullptr, nullptr, kInterfaces);
    EXPECT_NE(listed.list, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data = {};
    data.cbSize = sizeof data;
    while (SetupDiEnumDeviceInterfaces(listed.list, nullptr, &kBulk, listed.count, &data)) {
        if (listed.count++ == 0) {
            listed.data = data;
        }
    }
    if (listed.count > 0) {
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailW(listed.list, &listed.data, nullptr, 0, &required, nullptr);
        std::vector<DWORD> block(required / sizeof(DWORD) + 1);
        auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(block.data());
        detail->cbSize = sizeof *detail;
        EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailW(listed.list, &listed.data, detail, required, nullptr, nullptr));
        listed.path = reinterpret_cast<const char16_t*>(detail->DevicePath);
    }
    return listed;
}

inline HANDLE OpenOverlapped(const Listed& listed, const char16_t* pipe)
{
    const std::u16string name = listed.path + u"\\" + pipe;
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
    return handle;
}

// What a rule needs of the bus beyond a list.
enum class Needs {
    Nothing,
    ListsOfItsOwn,  // a list that its destruction ends (not no bus's one empty list)
    Interface,      // a mouse listed
};

struct Rule {
    const char* name;
    Needs needs;
    DWORD error;          // what the refused call leaves
    BOOL (*call)(Listed& listed);
};

inline void PrintTo(const Rule& rule, std::ostream* os)
{
    *os << rule.name;
}

inline std::string RuleName(const ::testing::TestParamInfo<Rule>& info)
{
    return info.param.name;
}

inline const std::vector<Rule>& Rules()
{
    static const std::vector<Rule> rules = {
        // ---- The Setup API
        {"ListOfASetupClass", Needs::Nothing, ERROR_INVALID_PARAMETER,
         [](Listed&) {
             EXPECT_EQ(SetupDiGetClassDevsW(&kBulk, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
             return FALSE;
         }},
        {"ListWithoutAClass", Needs::Nothing, ERROR_INVALID_PARAMETER,
         [](Listed&) {
             EXPECT_EQ(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, kInterfaces), INVALID_HANDLE_VALUE);
             return FALSE;
         }},
        {"EnumerationOfADestroyedList", Needs::ListsOfItsOwn, ERROR_INVALID_HANDLE,
         [](Listed& listed) {
             EXPECT_TRUE(SetupDiDestroyDeviceInfoList(listed.list));
             SP_DEVICE_INTERFACE_DATA data = {sizeof data, {}, 0, 0};
             return SetupDiEnumDeviceInterfaces(listed.list, nullptr, &kBulk, 0, &data);
         }},
        {"EnumerationIntoARecordOfAnotherSize", Needs::Nothing, ERROR_INVALID_USER_BUFFER,
         [](Listed& listed) {
             SP_DEVICE_INTERFACE_DATA data[2] = {};
             data[0].cbSize = sizeof data;
             return SetupDiEnumDeviceInterfaces(listed.list, nullptr, &kBulk, 0, data);
         }},
        {"EnumerationPastTheLast", Needs::Nothing, ERROR_NO_MORE_ITEMS,
         [](Listed& listed) {
             SP_DEVICE_INTERFACE_DATA data = {sizeof data, {}, 0, 0};
             return SetupDiEnumDeviceInterfaces(listed.list, nullptr, &kBulk, listed.count, &data);
         }},
        {"DetailOfARecordNotFromTheList", Needs::Nothing, ERROR_INVALID_PARAMETER,
         [](Listed& listed) {
             SP_DEVICE_INTERFACE_DATA data = {sizeof data, kBulk, SPINT_ACTIVE, 0};
             DWORD required = 0;
             return SetupDiGetDeviceInterfaceDetailW(listed.list, &data, nullptr, 0, &required, nullptr);
         }},
        {"DetailWithoutABufferTellsTheSize", Needs::Interface, ERROR_INSUFFICIENT_BUFFER,
         [](Listed& listed) {
             DWORD required = 0;
             const BOOL done = SetupDiGetDeviceInterfaceDetailW(listed.list, &listed.data, nullptr, 0, &required, nullptr);
             EXPECT_EQ(required, DetailSize(listed.path));
             return done;
         }},
        {"DetailWithoutABufferButASize", Needs::Interface, ERROR_INVALID_USER_BUFFER,
         [](Listed& listed) {
             DWORD required = 0;
             return SetupDiGetDeviceInterfaceDetailW(listed.list, &listed.data, nullptr, 8, &required, nullptr);
         }},
        {"DetailWhoseSizeFieldIsTheBuffers", Needs::Interface, ERROR_INVALID_USER_BUFFER,
         [](Listed& listed) {
             const DWORD size = DetailSize(listed.path);
             std::vector<DWORD> block(size / sizeof(DWORD) + 1);
             auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(block.data());
             detail->cbSize = size;
             return SetupDiGetDeviceInterfaceDetailW(listed.list, &listed.data, detail, size, nullptr, nullptr);
         }},
        {"DetailIntoABufferOneByteShort", Needs::Interface, ERROR_INSUFFICIENT_BUFFER,
         [](Listed& listed) {
             const DWORD size = DetailSize(listed.path);
             std::vector<DWORD> block(size / sizeof(DWORD) + 1);
             auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(block.data());
             detail->cbSize = sizeof *detail;
             DWORD required = 0;
             const BOOL done =
                 SetupDiGetDeviceInterfaceDetailW(listed.list, &listed.data, detail, size - 1, &required, nullptr);
             EXPECT_EQ(required, size);
             return done;
         }},
        {"ListDestroyedTwice", Needs::ListsOfItsOwn, ERROR_INVALID_HANDLE,
         [](Listed& listed) {
             EXPECT_TRUE(SetupDiDestroyDeviceInfoList(listed.list));
             return SetupDiDestroyDeviceInfoList(listed.list);
         }},
        // ---- Transfers: the count is cleared and the record marked pending
        // before anything else is looked at.
        {"TransferOnNoPipe", Needs::Nothing, ERROR_INVALID_HANDLE,
         [](Listed&) {
             char buffer[12];
             DWORD count = 77;
             OVERLAPPED overlapped = {};
             const BOOL done = ReadFile(INVALID_HANDLE_VALUE, buffer, sizeof buffer, &count, &overlapped);
             EXPECT_EQ(count, 0u);
             EXPECT_EQ(overlapped.Internal, 0x103u) << "STATUS_PENDING";
             return done;
         }},
        {"ReadOnTheOutPipe", Needs::Interface, ERROR_INVALID_FUNCTION,
         [](Listed& listed) {
             char buffer[12];
             DWORD count = 77;
             OVERLAPPED overlapped = {};
             overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
             const BOOL done = ReadFile(OpenOverlapped(listed, u"PIPE_0x01"), buffer, sizeof buffer, &count, &overlapped);
             EXPECT_EQ(count, 0u);
             return done;
         }},
        {"WriteOnTheInPipe", Needs::Interface, ERROR_INVALID_FUNCTION,
         [](Listed& listed) {
             OVERLAPPED overlapped = {};
             overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
             DWORD count = 77;
             return WriteFile(OpenOverlapped(listed, u"PIPE_0x00"), "twelve bytes", 12, &count, &overlapped);
         }},
        {"OverlappedPipeWithoutARecord", Needs::Interface, ERROR_INVALID_PARAMETER,
         [](Listed& listed) {
             DWORD count = 77;
             const BOOL done = WriteFile(OpenOverlapped(listed, u"PIPE_0x01"), "twelve bytes", 12, &count, nullptr);
             EXPECT_EQ(count, 0u);
             return done;
         }},
    };
    return rules;
}

inline std::vector<Rule> RulesNeedingNothing()
{
    std::vector<Rule> rules;
    for (const Rule& rule : Rules()) {
        if (rule.needs == Needs::Nothing) {
            rules.push_back(rule);
        }
    }
    return rules;
}

inline void Check(const Rule& rule)
{
    Listed listed = List();
    if (rule.needs == Needs::Interface) {
        ASSERT_EQ(listed.count, 1u);
    }
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(rule.call(listed));
    EXPECT_EQ(GetLastError(), rule.error);
}

}  // namespace callrules
