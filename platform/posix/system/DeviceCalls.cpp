// The entry points of the Windows subset that reach a device: files and
// waits and the driver installer (the Setup API's are in DeviceLists.cpp). A
// disk file is the subset's own; everything else goes to the bus of the
// process, after the checks that Windows makes of the call on every bus.
#include <cstdio>
#include <cstdlib>

#include "platform/posix/Bus.h"
#include "platform/posix/system/System.h"

using qvposix::Bus;
using qvposix::PlatformCall;

namespace {

void (*g_deviceCallHook)(const char*, HANDLE, const std::u16string&, DWORD, DWORD) = nullptr;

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

// ReadFile and WriteFile on a device: the hook is given the length and
// whether there is a record.
BOOL PipeTransfer(HANDLE file, bool read, LPVOID buffer, DWORD length, LPDWORD count,
                  LPOVERLAPPED overlapped)
{
    qvposix::JournalDeviceCall(read ? "ReadFile" : "WriteFile", file, {}, length, overlapped != nullptr);
    // As the system does: the count is cleared and the record marked pending
    // before the handle is even looked at.
    if (count) {
        *count = 0;
    }
    if (overlapped) {
        overlapped->Internal = qvposix::kStatusPending;
    }
    qvposix::BusPipe pipe;
    if (!Bus().BeginTransfer(file, overlapped, &pipe)) {
        return FALSE;
    }
    if (read != pipe.in) {
        SetLastError(ERROR_INVALID_FUNCTION);  // the bulk driver's answer: a pipe has one direction
        return FALSE;
    }
    // A handle opened with FILE_FLAG_OVERLAPPED must be given a record, or the
    // call may report as complete a transfer that is not (ReadFile,
    // "lpOverlapped"); the subset refuses the call instead.
    if (pipe.overlapped && !overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Bus().Transfer(file, read, buffer, length, count, pipe.overlapped ? overlapped : nullptr);
}

}  // namespace

void qvposix::SetDeviceCallHook(void (*hook)(const char*, HANDLE, const std::u16string&, DWORD, DWORD))
{
    g_deviceCallHook = hook;
}

void qvposix::JournalDeviceCall(const char* function, HANDLE handle, const std::u16string& text, DWORD a0,
                                DWORD a1)
{
    if (g_deviceCallHook) {
        g_deviceCallHook(function, handle, text, a0, a1);
    }
}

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
    return PipeTransfer(file, true, buffer, length, count, overlapped);
}

extern "C" BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD count,
                                 LPOVERLAPPED overlapped)
{
    PlatformCall call;
    RequireCount("WriteFile", count, overlapped);
    if (qvposix::IsDiskFile(file)) {
        if (count) {
            *count = 0;
        }
        return qvposix::WriteDiskFile(file, buffer, length, count);
    }
    return PipeTransfer(file, false, const_cast<LPVOID>(buffer), length, count, overlapped);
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

extern "C" BOOL WINAPI UpdateDriverForPlugAndPlayDevicesW(HWND parent, LPCWSTR hardwareId,
                                                          LPCWSTR infPath, DWORD flags,
                                                          PBOOL rebootRequired)
{
    PlatformCall call;
    return Bus().InstallDriver(parent, hardwareId, infPath, flags, rebootRequired);
}
