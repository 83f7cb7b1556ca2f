#include "device/Enumeration.h"

#include <cstddef>

#include "api/ModuleState.h"
#include "device/HardwareId.h"

namespace {

constexpr DWORD kPresentInterfaces = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
constexpr DWORD kPipeNameLength = 10;  // "\PIPE_0x0n"

// The detail block gets this much beyond the size the system asks for; it
// holds the pipe name, so the pipe path is built where the device path lies,
// in storage sized to it, whatever the path's length.
constexpr DWORD kDetailSlack = 32;

// No interface needs a detail block this large (device paths are a few dozen
// characters). The bound also keeps the size plus the slack from wrapping
// around; a larger interface fails to open like any failed open.
constexpr DWORD kDetailLimit = 64 * 1024;

// The detail of one interface, in a block of its own (LocalFree): null when
// the size is out of bound, the block cannot be had or the call fails.
PSP_DEVICE_INTERFACE_DETAIL_DATA_W ReadInterfaceDetail(HDEVINFO list,
                                                      PSP_DEVICE_INTERFACE_DATA data,
                                                      DWORD* detailSize)
{
    DWORD required = 0;
    SetupDiGetDeviceInterfaceDetailW(list, data, nullptr, 0, &required, nullptr);
    if (required > kDetailLimit - kDetailSlack) {
        return nullptr;
    }
    *detailSize = required + kDetailSlack;
    PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail =
        static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(LocalAlloc(LMEM_FIXED, *detailSize));
    if (!detail) {
        return nullptr;
    }
    detail->cbSize = sizeof *detail;
    if (!SetupDiGetDeviceInterfaceDetailW(list, data, detail, *detailSize, nullptr, nullptr)) {
        LocalFree(detail);
        return nullptr;
    }
    return detail;
}

// Room for the path in the block, in characters, the terminator included.
DWORD PathCapacity(DWORD detailSize)
{
    return static_cast<DWORD>(
        (detailSize - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR));
}

// The path's length, or the capacity when it is not terminated in the block.
DWORD PathLength(PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize)
{
    const DWORD capacity = PathCapacity(detailSize);
    DWORD length = 0;
    while (length < capacity && detail->DevicePath[length] != 0) {
        ++length;
    }
    return length;
}

BOOL IsUpdateModeDevice(PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize)
{
    const DWORD length = PathLength(detail, detailSize);
    return length < PathCapacity(detailSize) && PathNamesUpdateModeDevice(detail->DevicePath, length);
}

// Appends "\" and the pipe name behind the device path in the detail block,
// never beyond the block's end.
BOOL AppendPipeName(PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize, LONG pipe)
{
    const DWORD capacity = PathCapacity(detailSize);
    const DWORD length = PathLength(detail, detailSize);
    if (length + kPipeNameLength >= capacity) {
        return FALSE;
    }
    const WCHAR* name = pipe == kOutPipe ? TEXT("\\PIPE_0x01") : TEXT("\\PIPE_0x00");
    LPWSTR path = detail->DevicePath;
    for (DWORD i = 0; i <= kPipeNameLength; ++i) {
        path[length + i] = name[i];
    }
    return TRUE;
}

// An overlapped open gets a fresh event for its direction, in the module's
// event field and in the direction's overlapped record alike. The event it
// replaces belonged to an open that failed (a direction with an open pipe is
// never opened again), so no transfer waits on it and it is closed.
void CreateCompletionEvent(LONG pipe)
{
    const HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE* field = pipe == kOutPipe ? &g_module.writeEvent : &g_module.readEvent;
    const HANDLE replaced = *field;
    *field = event;
    if (pipe == kOutPipe) {
        g_module.writeOverlapped.hEvent = event;
    } else {
        g_module.readOverlapped.hEvent = event;
    }
    if (replaced && replaced != INVALID_HANDLE_VALUE) {
        CloseHandle(replaced);
    }
}

// The detail of the update-mode device that is the index-th of the list's
// interfaces that are, with its size; null when there is none. Interfaces of
// other devices are passed over. An interface whose path cannot be read ends
// the search: it might have been the mouse, so which one is the index-th is
// no longer known.
PSP_DEVICE_INTERFACE_DETAIL_DATA_W FindUpdateModeInterface(HDEVINFO list, const GUID* classGuid,
                                                          DWORD index, DWORD* detailSize)
{
    SP_DEVICE_INTERFACE_DATA data;
    DWORD matching = 0;
    for (DWORD member = 0;; ++member) {
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(list, nullptr, classGuid, member, &data)) {
            return nullptr;
        }
        PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail = ReadInterfaceDetail(list, &data, detailSize);
        if (!detail) {
            return nullptr;
        }
        if (IsUpdateModeDevice(detail, *detailSize) && matching++ == index) {
            return detail;
        }
        LocalFree(detail);
    }
}

}  // namespace

// Only interfaces whose path names the update-mode device are counted; one
// whose path cannot be read is not known to be it and is not counted either.
LONG CountDeviceInterfaces(const GUID* classGuid)
{
    const HDEVINFO list = SetupDiGetClassDevsW(classGuid, nullptr, nullptr, kPresentInterfaces);
    if (list == INVALID_HANDLE_VALUE) {
        return -1;
    }
    SP_DEVICE_INTERFACE_DATA data;
    DWORD count = 0;
    for (DWORD member = 0;; ++member) {
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(list, nullptr, classGuid, member, &data)) {
            break;
        }
        DWORD detailSize = 0;
        PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail = ReadInterfaceDetail(list, &data, &detailSize);
        if (detail && IsUpdateModeDevice(detail, detailSize)) {
            ++count;
        }
        LocalFree(detail);
    }
    const DWORD reason = GetLastError();  // the enumeration's, read right after it failed
    SetupDiDestroyDeviceInfoList(list);
    return reason == ERROR_NO_MORE_ITEMS ? static_cast<LONG>(count) : -1;
}

HANDLE OpenDevicePipe(const GUID* classGuid, LONG pipe, DWORD index, LONG mode)
{
    g_module.overlappedMode = mode;  // first, so a failed open leaves its mode, too

    const HDEVINFO list = SetupDiGetClassDevsW(classGuid, nullptr, nullptr, kPresentInterfaces);
    if (list == INVALID_HANDLE_VALUE) {
        return INVALID_HANDLE_VALUE;
    }
    DWORD detailSize = 0;
    PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail =
        FindUpdateModeInterface(list, classGuid, index, &detailSize);
    SetupDiDestroyDeviceInfoList(list);

    HANDLE handle = INVALID_HANDLE_VALUE;
    if (detail && AppendPipeName(detail, detailSize, pipe)) {
        if (mode) {
            CreateCompletionEvent(pipe);
        }
        handle = CreateFileW(detail->DevicePath, GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             mode ? FILE_FLAG_OVERLAPPED : FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    // A failed open's reason is the caller's to record: freeing the block
    // must not replace it.
    const DWORD reason = GetLastError();
    LocalFree(detail);
    SetLastError(reason);
    return handle;
}
