// The Setup API's calls on a list of device interfaces: their checks, the
// records they fill and the errors they leave. The bus makes the list and
// knows its paths; the rest is the same on every bus. The device-call hook
// is given the list (or the enumerator's text) and, per call, two numbers:
// the flags; the index and the record's size field; the buffer's size and
// its size field.
#include <cstddef>

#include "platform/posix/Bus.h"
#include "platform/posix/system/System.h"

using qvposix::Bus;
using qvposix::JournalDeviceCall;
using qvposix::PlatformCall;

namespace {

bool (*g_setupCallFault)(const char*) = nullptr;
bool g_detailSizeUnreported = false;

bool PlannedFailure(const char* function)
{
    return g_setupCallFault && g_setupCallFault(function);
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

}  // namespace

extern "C" HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND,
                                                DWORD flags)
{
    PlatformCall call;
    JournalDeviceCall("SetupDiGetClassDevsW", nullptr, enumerator ? enumerator : u"", flags, 0);
    if (PlannedFailure("SetupDiGetClassDevsW")) {
        return INVALID_HANDLE_VALUE;
    }
    // The subset makes lists of interfaces only.
    if (!classGuid || !(flags & DIGCF_DEVICEINTERFACE)) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return Bus().NewList(*classGuid, flags);
}

// The caller sets the record's cbSize to sizeof(SP_DEVICE_INTERFACE_DATA), and
// the call fails with ERROR_NO_MORE_ITEMS past the last interface
// (SetupDiEnumDeviceInterfaces, "DeviceInterfaceData", "MemberIndex").
extern "C" BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO list, PSP_DEVINFO_DATA,
                                                   const GUID* classGuid, DWORD index,
                                                   PSP_DEVICE_INTERFACE_DATA data)
{
    PlatformCall call;
    JournalDeviceCall("SetupDiEnumDeviceInterfaces", list, {}, index, data ? data->cbSize : 0);
    std::vector<std::u16string> paths;
    if (!Bus().ListedPaths(list, &paths)) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        return Fail(ERROR_INVALID_USER_BUFFER);
    }
    if (PlannedFailure("SetupDiEnumDeviceInterfaces")) {
        return FALSE;
    }
    if (index >= paths.size()) {
        return Fail(ERROR_NO_MORE_ITEMS);
    }
    data->InterfaceClassGuid = *classGuid;
    data->Flags = SPINT_ACTIVE;
    data->Reserved = index + 1;  // the position in the list, as the system keeps it
    return TRUE;
}

// Without a buffer (its size then 0): the required size and
// ERROR_INSUFFICIENT_BUFFER. With one, its cbSize is that of the record's
// fixed head in this build, not of the buffer
// (SetupDiGetDeviceInterfaceDetailW, "DeviceInterfaceDetailData").
extern "C" BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO list,
                                                        PSP_DEVICE_INTERFACE_DATA data,
                                                        PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                                                        DWORD detailSize, DWORD* requiredSize,
                                                        PSP_DEVINFO_DATA)
{
    PlatformCall call;
    JournalDeviceCall("SetupDiGetDeviceInterfaceDetailW", list, {}, detailSize,
                      detail ? detail->cbSize : 0);
    std::vector<std::u16string> paths;
    if (!Bus().ListedPaths(list, &paths)) {
        return Fail(ERROR_INVALID_HANDLE);
    }
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || data->Reserved == 0 ||
        data->Reserved > paths.size()) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::u16string& path = paths[data->Reserved - 1];
    const DWORD required = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                              (path.size() + 1) * sizeof(WCHAR));
    if (!detail) {
        if (detailSize != 0) {
            return Fail(ERROR_INVALID_USER_BUFFER);
        }
        if (requiredSize && !g_detailSizeUnreported) {
            *requiredSize = required;
        }
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        return Fail(ERROR_INVALID_USER_BUFFER);
    }
    if (PlannedFailure("SetupDiGetDeviceInterfaceDetailW")) {
        return FALSE;
    }
    if (requiredSize) {
        *requiredSize = required;
    }
    if (detailSize < required) {
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    path.copy(detail->DevicePath, path.size());
    detail->DevicePath[path.size()] = 0;
    return TRUE;
}

extern "C" BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO list)
{
    PlatformCall call;
    JournalDeviceCall("SetupDiDestroyDeviceInfoList", list, {}, 0, 0);
    return Bus().DestroyList(list) ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

void qvposix::SetSetupCallFault(bool (*fails)(const char* function))
{
    g_setupCallFault = fails;
}

void qvposix::SetDetailSizeUnreported(bool unreported)
{
    g_detailSizeUnreported = unreported;
}

namespace qvposix {
void ResetDeviceLists()
{
    g_detailSizeUnreported = false;
}
}  // namespace qvposix
