// The entry points of the Windows subset that reach a device: files and
// waits, the Setup API and the driver installer. A disk file is the subset's
// own; everything else goes to the bus of the process.
#include <cstdio>
#include <cstdlib>

#include "platform/posix/Bus.h"
#include "platform/posix/system/System.h"

using qvposix::Bus;
using qvposix::PlatformCall;

namespace {

// A transfer without an OVERLAPPED record stores its byte count whatever the
// outcome, and on Windows a null count is an access violation in the caller's
// process. The subset ends the process alike, so that a caller which would
// crash on Windows fails its tests here.
void RequireCount(const char* function, LPDWORD count, LPOVERLAPPED overlapped)
{
    // Only the two nulls together end the process. With an OVERLAPPED record a null count passes
    // this check, as the outcome can be fetched later through GetOverlappedResult.
    if (!count && !overlapped) {
        std::fprintf(stderr,
                     "quorvel: %s without a byte count and without an OVERLAPPED record "
                     "(an access violation on Windows)\n",
                     function);
        std::abort();
    }
}

}  // namespace

extern "C" HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                     LPSECURITY_ATTRIBUTES, DWORD disposition,
                                     DWORD flagsAndAttributes, HANDLE)
{
    // Raises this thread's platform depth until the function returns, on every path out.
    // InsidePlatform reports true meanwhile, also in whatever the bus calls; the depth is a count,
    // so nested entry points do not end the outer one's mark early.
    PlatformCall call;
    // There is no handle yet, so the name alone decides who serves the open. The later calls on
    // the result have to tell by the handle instead. A disk file gets neither the access nor the
    // flags: OpenDiskFile opens for reading and writing whatever was asked.
    if (qvposix::IsDevicePath(name)) {
        return Bus().OpenPipe(name, access, share, disposition, flagsAndAttributes);
    }
    return qvposix::OpenDiskFile(name, share, disposition);
}

extern "C" BOOL WINAPI CloseHandle(HANDLE object)
{
    PlatformCall call;
    // The test looks the handle up in the table of open disk files, not just in their number
    // range. A disk handle that was closed before is no longer found there, so a second close of
    // it goes to the bus.
    return qvposix::IsDiskFile(object) ? qvposix::CloseDiskFile(object) : Bus().Close(object);
}

extern "C" BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD count,
                                LPOVERLAPPED overlapped)
{
    PlatformCall call;
    RequireCount("ReadFile", count, overlapped);
    // One bus operation serves both directions: true makes it a read into the buffer, and
    // WriteFile passes false.
    return Bus().Transfer(file, true, buffer, length, count, overlapped);
}

extern "C" BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD count,
                                 LPOVERLAPPED overlapped)
{
    PlatformCall call;
    RequireCount("WriteFile", count, overlapped);
    // The disk branch gets no OVERLAPPED record: the write runs to its end, or to an error, before
    // the call returns, and never leaves a transfer pending.
    if (qvposix::IsDiskFile(file)) {
        if (count) {
            *count = 0;
        }
        return qvposix::WriteDiskFile(file, buffer, length, count);
    }
    // The cast is needed because the shared operation takes a buffer that a read can fill. The
    // simulated bus takes the bytes of a write when the transfer completes, not here, so an
    // overlapped caller must keep the buffer alive and unchanged until then.
    return Bus().Transfer(file, false, const_cast<LPVOID>(buffer), length, count, overlapped);
}

extern "C" HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState,
                                      LPCWSTR name)
{
    PlatformCall call;
    return Bus().CreateEvent(manualReset, initialState, name);
}

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    PlatformCall call;
    return Bus().Wait(object, milliseconds);
}

extern "C" BOOL WINAPI GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD count,
                                           BOOL wait)
{
    PlatformCall call;
    return Bus().OverlappedResult(file, overlapped, count, wait);
}

extern "C" BOOL WINAPI CancelIo(HANDLE file)
{
    PlatformCall call;
    // On the simulated bus this reaches only transfers that the calling thread started; each
    // transfer keeps the id of its thread for that. A transfer begun by another thread has to be
    // cancelled from there.
    return Bus().Cancel(file);
}

extern "C" HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND,
                                                DWORD flags)
{
    PlatformCall call;
    return Bus().GetClassDevs(classGuid, enumerator, flags);
}

extern "C" BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO list, PSP_DEVINFO_DATA,
                                                   const GUID* classGuid, DWORD index,
                                                   PSP_DEVICE_INTERFACE_DATA data)
{
    PlatformCall call;
    // The device record is not passed on, so a caller cannot narrow the enumeration to one device:
    // the index counts through the whole list for the given class.
    return Bus().EnumInterfaces(list, classGuid, index, data);
}

extern "C" BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO list,
                                                        PSP_DEVICE_INTERFACE_DATA data,
                                                        PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                                                        DWORD detailSize, DWORD* requiredSize,
                                                        PSP_DEVINFO_DATA)
{
    PlatformCall call;
    // Callers commonly ask twice, first without a buffer to learn the required size and then with
    // one that large. The trailing device record is ignored and never filled in.
    return Bus().InterfaceDetail(list, data, detail, detailSize, requiredSize);
}

extern "C" BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO list)
{
    PlatformCall call;
    return Bus().DestroyList(list);
}

extern "C" BOOL WINAPI UpdateDriverForPlugAndPlayDevicesW(HWND parent, LPCWSTR hardwareId,
                                                          LPCWSTR infPath, DWORD flags,
                                                          PBOOL rebootRequired)
{
    PlatformCall call;
    return Bus().InstallDriver(parent, hardwareId, infPath, flags, rebootRequired);
}
