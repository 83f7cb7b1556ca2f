// The bus of a process whose QUORVEL_BUS names no bus: a machine without the
// mouse. Its class lists are empty, a device path opens nothing, and there is
// no handle of its own for any other call to take. A misspelt name thus
// reaches no device, real or simulated, and costs the process nothing else:
// ExportFile, which needs no device, still works.
#include <cstdio>
#include <cstdlib>

#include "platform/posix/Bus.h"

namespace {

// The one list this bus hands out, always empty.
char g_emptyList;
const HDEVINFO kEmptyList = &g_emptyList;

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

void Start(bool)
{
    const char* name = std::getenv("QUORVEL_BUS");
    std::fprintf(stderr,
                 "quorvel: QUORVEL_BUS=%s is no bus (sim or usb); this process reaches no device, as on a "
                 "machine without the mouse\n",
                 name ? name : "");
}

HDEVINFO GetClassDevs(const GUID* classGuid, PCWSTR, DWORD)
{
    if (!classGuid) {
        Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return kEmptyList;
}

BOOL EnumInterfaces(HDEVINFO list, const GUID*, DWORD, PSP_DEVICE_INTERFACE_DATA)
{
    return Fail(list == kEmptyList ? ERROR_NO_MORE_ITEMS : ERROR_INVALID_HANDLE);
}

BOOL InterfaceDetail(HDEVINFO list, PSP_DEVICE_INTERFACE_DATA, PSP_DEVICE_INTERFACE_DETAIL_DATA_W, DWORD, DWORD*)
{
    return Fail(list == kEmptyList ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
}

BOOL DestroyList(HDEVINFO list)
{
    return list == kEmptyList ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

HANDLE OpenPipe(LPCWSTR, DWORD, DWORD, DWORD, DWORD)
{
    Fail(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

// The library makes an event only for a pipe of a device it found.
HANDLE CreateEvent(BOOL, BOOL, LPCWSTR)
{
    Fail(ERROR_NOT_SUPPORTED);
    return nullptr;
}

BOOL Transfer(HANDLE, bool, LPVOID, DWORD, LPDWORD count, LPOVERLAPPED)
{
    if (count) {
        *count = 0;
    }
    return Fail(ERROR_INVALID_HANDLE);
}

DWORD Wait(HANDLE, DWORD)
{
    Fail(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

BOOL OverlappedResult(HANDLE, LPOVERLAPPED, LPDWORD count, BOOL)
{
    return Transfer(nullptr, false, nullptr, 0, count, nullptr);
}

BOOL HandleCall(HANDLE)
{
    return Fail(ERROR_INVALID_HANDLE);
}

// As on USB: Linux binds no driver for the mouse, so there is none to install.
BOOL InstallDriver(HWND, LPCWSTR, LPCWSTR, DWORD, PBOOL rebootRequired)
{
    if (rebootRequired) {
        *rebootRequired = FALSE;
    }
    return Fail(ERROR_NOT_SUPPORTED);
}

}  // namespace

const qvposix::BusOperations& qvposix::NoBus()
{
    static const BusOperations bus = {
        .name = "no bus",
        .Start = Start,
        .GetClassDevs = GetClassDevs,
        .EnumInterfaces = EnumInterfaces,
        .InterfaceDetail = InterfaceDetail,
        .DestroyList = DestroyList,
        .OpenPipe = OpenPipe,
        .CreateEvent = CreateEvent,
        .Transfer = Transfer,
        .Wait = Wait,
        .OverlappedResult = OverlappedResult,
        .Cancel = HandleCall,
        .Close = HandleCall,
        .InstallDriver = InstallDriver,
    };
    return bus;
}
