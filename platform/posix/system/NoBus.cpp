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

HDEVINFO NewList(const GUID&, DWORD)
{
    return kEmptyList;
}

bool ListedPaths(HDEVINFO list, std::vector<std::u16string>* paths)
{
    paths->clear();
    return list == kEmptyList;
}

bool DestroyList(HDEVINFO list)
{
    return list == kEmptyList;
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

bool BeginTransfer(HANDLE, LPOVERLAPPED, qvposix::BusPipe*)
{
    Fail(ERROR_INVALID_HANDLE);
    return false;
}

// Never called: no transfer begins.
BOOL Transfer(HANDLE, bool, LPVOID, DWORD, LPDWORD, LPOVERLAPPED)
{
    return Fail(ERROR_INVALID_HANDLE);
}

DWORD Wait(HANDLE, DWORD)
{
    Fail(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

BOOL OverlappedResult(HANDLE, LPOVERLAPPED, LPDWORD count, BOOL)
{
    if (count) {
        *count = 0;
    }
    return Fail(ERROR_INVALID_HANDLE);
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
        .NewList = NewList,
        .ListedPaths = ListedPaths,
        .DestroyList = DestroyList,
        .OpenPipe = OpenPipe,
        .CreateEvent = CreateEvent,
        .BeginTransfer = BeginTransfer,
        .Transfer = Transfer,
        .Wait = Wait,
        .OverlappedResult = OverlappedResult,
        .Cancel = HandleCall,
        .Close = HandleCall,
        .InstallDriver = InstallDriver,
    };
    return bus;
}
