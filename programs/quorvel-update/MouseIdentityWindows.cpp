// Windows: the interface path of the mouse, listed as the library lists it:
// the bulk driver's interface class, present interfaces only, and the path
// test of device/HardwareId.cpp, built into the tool as well.
#include <windows.h>
#include <setupapi.h>

#include <vector>

#include "device/Enumeration.h"
#include "device/HardwareId.h"
#include "programs/core/WideText.h"
#include "programs/quorvel-update/MouseIdentity.h"

namespace {

// The interface's path; empty when it cannot be read.
std::wstring InterfacePath(HDEVINFO list, SP_DEVICE_INTERFACE_DATA* data)
{
    DWORD required = 0;
    SetupDiGetDeviceInterfaceDetailW(list, data, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || required > 64 * 1024) {
        return {};
    }
    std::vector<DWORD> block((required + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(block.data());
    detail->cbSize = sizeof *detail;
    if (!SetupDiGetDeviceInterfaceDetailW(list, data, detail, required, nullptr, nullptr)) {
        return {};
    }
    const size_t room = (required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR);
    size_t length = 0;
    while (length < room && detail->DevicePath[length]) {
        ++length;
    }
    return length < room ? std::wstring(detail->DevicePath, length) : std::wstring();
}

}  // namespace

MouseIdentity IdentifyMouse(bool)
{
    MouseIdentity identity;
    const HDEVINFO list =
        SetupDiGetClassDevsW(&BulkInterfaceClassGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (list == INVALID_HANDLE_VALUE) {
        return identity;
    }
    std::vector<std::wstring> mice;
    // An interface whose path cannot be read may be a mouse as well.
    bool unreadable = false;
    SP_DEVICE_INTERFACE_DATA data;
    for (DWORD member = 0;; ++member) {
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(list, nullptr, &BulkInterfaceClassGuid, member, &data)) {
            break;
        }
        const std::wstring path = InterfacePath(list, &data);
        unreadable |= path.empty();
        if (!path.empty() && PathNamesUpdateModeDevice(path.c_str(), static_cast<DWORD>(path.size()))) {
            mice.push_back(path);
        }
    }
    SetupDiDestroyDeviceInfoList(list);
    if (mice.size() == 1 && !unreadable) {
        identity.devicePath = Utf8FromWide(mice.front());
    }
    return identity;
}
