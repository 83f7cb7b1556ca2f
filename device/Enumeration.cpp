#include "device/Enumeration.h"

#include <cstddef>

#include "api/ModuleState.h"

const GUID BulkInterfaceClassGuid = {
    0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};

namespace {

constexpr DWORD kPresentInterfaces = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
constexpr DWORD kPipeNameLength = 10;  // "\PIPE_0x0n"

// The detail block gets this much beyond the size the system asks for; it
// holds the pipe name, so the pipe path is built where the device path lies,
// in storage sized to it, whatever the path's length.
constexpr DWORD kDetailSlack = 32;

// Appends "\" and the pipe name behind the device path in the detail block,
// never beyond the block's end.
BOOL AppendPipeName(PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize, LONG pipe)
{
    const DWORD capacity = static_cast<DWORD>(
        (detailSize - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR));
    LPWSTR path = detail->DevicePath;
    DWORD length = 0;
    while (length < capacity && path[length] != 0) {
        ++length;
    }
    if (length + kPipeNameLength >= capacity) {
        return FALSE;
    }
    const WCHAR* name = pipe == kOutPipe ? TEXT("\\PIPE_0x01") : TEXT("\\PIPE_0x00");
    for (DWORD i = 0; i <= kPipeNameLength; ++i) {
        path[length + i] = name[i];
    }
    return TRUE;
}

// An overlapped open gets a fresh event for its direction, in the module's
// event field and in the direction's overlapped record alike.
void CreateCompletionEvent(LONG pipe)
{
    const HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (pipe == kOutPipe) {
        g_module.writeEvent = event;
        g_module.writeOverlapped.hEvent = event;
    } else {
        g_module.readEvent = event;
        g_module.readOverlapped.hEvent = event;
    }
}

}  // namespace

LONG CountDeviceInterfaces(const GUID* classGuid)
{
    const HDEVINFO list = SetupDiGetClassDevsW(classGuid, nullptr, nullptr, kPresentInterfaces);
    if (list == INVALID_HANDLE_VALUE) {
        return -1;
    }
    SP_DEVICE_INTERFACE_DATA data;
    DWORD index = 0;
    for (;;) {
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(list, nullptr, classGuid, index, &data)) {
            break;
        }
        ++index;
    }
    const DWORD reason = GetLastError();
    SetupDiDestroyDeviceInfoList(list);
    return reason == ERROR_NO_MORE_ITEMS ? static_cast<LONG>(index) : -1;
}

HANDLE OpenDevicePipe(const GUID* classGuid, LONG pipe, DWORD index, LONG mode)
{
    g_module.overlappedMode = mode;  // first, so a failed open leaves its mode, too

    const HDEVINFO list = SetupDiGetClassDevsW(classGuid, nullptr, nullptr, kPresentInterfaces);
    if (list == INVALID_HANDLE_VALUE) {
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail = nullptr;
    DWORD detailSize = 0;
    BOOL found = FALSE;

    SP_DEVICE_INTERFACE_DATA data;
    data.cbSize = sizeof data;
    if (SetupDiEnumDeviceInterfaces(list, nullptr, classGuid, index, &data)) {
        DWORD required = 0;
        SetupDiGetDeviceInterfaceDetailW(list, &data, nullptr, 0, &required, nullptr);
        detailSize = required + kDetailSlack;
        detail = static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(LocalAlloc(LMEM_FIXED, detailSize));
        if (detail) {
            detail->cbSize = sizeof *detail;
            found = SetupDiGetDeviceInterfaceDetailW(list, &data, detail, detailSize, nullptr,
                                                     nullptr) &&
                    AppendPipeName(detail, detailSize, pipe);
        }
    }
    SetupDiDestroyDeviceInfoList(list);

    if (found) {
        if (mode) {
            CreateCompletionEvent(pipe);
        }
        handle = CreateFileW(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             mode ? FILE_FLAG_OVERLAPPED : FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    LocalFree(detail);
    return handle;
}
