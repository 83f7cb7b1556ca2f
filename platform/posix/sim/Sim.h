// Controls of the simulated bus, for tests and tools only. The library itself
// never includes this header, and the installed library exports none of it.
//
// A process uses the simulated bus when its program calls UseSimulation()
// before any other platform call, or when it runs with QUORVEL_BUS=sim (which
// also attaches one simulated mouse, sim/HostMouse.cpp). Any control called
// in a process that uses USB ends the process with a message: a test never
// falls back to a real device.
//
// The simulation runs on the caller's thread: nothing happens between calls.
// Transfers complete when the clock passes their time, and the clock moves
// only inside platform calls that wait (or through AdvanceMs). On the virtual
// clock (the default) a 2000 ms wait costs no real time and the order of
// events stays exact; on the real clock every wait really waits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/WinApi.h"

namespace qvsim {

using DeviceId = int;
using Bytes = std::vector<uint8_t>;

QV_PLATFORM_API extern const GUID kBulkInterfaceClass;

// The choice of the simulated bus, before the first platform call.
QV_PLATFORM_API void UseSimulation();

// Back to a machine without devices, failures or journal, on the virtual
// clock at time 0. The library's own state is not touched.
QV_PLATFORM_API void Reset();

// ---- Time
QV_PLATFORM_API void UseRealClock(bool real);
QV_PLATFORM_API uint64_t NowMicroseconds();
// Lets time pass; transfers due meanwhile complete.
QV_PLATFORM_API void AdvanceMs(uint64_t milliseconds);

// ---- Devices
// Attaches a device whose interface has the given path (a default path of
// the form \\?\usb#vid_vvvv&pid_pppp#simNNNN#{guid} when empty, with the
// build's update-mode vendor and product ID).
QV_PLATFORM_API DeviceId Attach(const std::u16string& path = {},
                                const GUID& interfaceClass = kBulkInterfaceClass);
// The device goes away: transfers in flight end with the error, its pipes
// fail every later transfer with it, and it is no longer listed or opened.
QV_PLATFORM_API void Remove(DeviceId device, DWORD error = ERROR_DEVICE_NOT_CONNECTED);
QV_PLATFORM_API std::u16string DevicePath(DeviceId device);
// Pipe 0 is the in pipe ("PIPE_0x00"), 1 the out pipe ("PIPE_0x01"). A
// missing pipe fails its opens with ERROR_FILE_NOT_FOUND; SetPipeOpenError
// gives any other reason (ERROR_SHARING_VIOLATION for a pipe that another
// program holds, say), 0 letting it open again.
QV_PLATFORM_API void SetPipeMissing(DeviceId device, int pipe, bool missing);
QV_PLATFORM_API void SetPipeOpenError(DeviceId device, int pipe, DWORD error);

// ---- The in pipe (device to host). Deliveries are queued in order; a read
// takes bytes from the first one only, so pieces stay pieces. Times count
// from the moment of queueing.
QV_PLATFORM_API void Deliver(DeviceId device, const Bytes& bytes, uint64_t afterMs = 0);
QV_PLATFORM_API void DeliverError(DeviceId device, DWORD error, uint64_t afterMs = 0);
// Completes the read that is in flight at the first platform call after a
// wait for it ran out: after the wait, before the collection.
QV_PLATFORM_API void DeliverAfterWait(DeviceId device, const Bytes& bytes);
// The read in flight when its cancellation takes effect ends cancelled with
// these bytes already in its buffer and counted, as a driver that had received
// part of the transfer; what is beyond the read's length waits for the next
// cancelled read. It ends no read otherwise, and deliveries behind it wait.
QV_PLATFORM_API void DeliverOnCancel(DeviceId device, const Bytes& bytes);
QV_PLATFORM_API size_t PendingInBytes(DeviceId device);

// ---- The out pipe (host to device): one step per write transfer, in order;
// without a step a write takes all its bytes at once.
struct WriteStep {
    enum Kind { Accept, Never, Fail, AfterWait } kind = Accept;
    uint32_t bytes = UINT32_MAX;  // at most this many are taken (Accept, AfterWait)
    uint64_t afterMs = 0;         // from the start of the transfer (Accept)
    DWORD error = ERROR_GEN_FAILURE;  // Fail
};
QV_PLATFORM_API void ScriptWrite(DeviceId device, const WriteStep& step);
QV_PLATFORM_API const Bytes& Received(DeviceId device);        // every byte taken
// Whether taken bytes are kept for Received and Writes (on by default); off
// for long runs whose bytes nobody looks at.
QV_PLATFORM_API void SetRecording(DeviceId device, bool on);
QV_PLATFORM_API std::vector<Bytes> Writes(DeviceId device);     // taken, per transfer

// A cancellation takes effect this long after CancelIo (0: at once); until
// then the transfer may still complete normally. CancelIo cancels only the
// transfers on the handle that the calling thread started, as on Windows.
QV_PLATFORM_API void SetCancelDelayMs(DeviceId device, uint64_t milliseconds);
// A blocking transfer that has not completed after this long fails with
// ERROR_SEM_TIMEOUT, as the driver's pipe timeout (default 5000 ms).
QV_PLATFORM_API void SetBlockingTimeoutMs(DeviceId device, uint64_t milliseconds);
// Drops what the device's pipes hold for later (deliveries not yet read,
// write steps not yet used) and the bytes it received, so that a long-lived
// process can start afresh on pipes the library keeps open. Transfers in
// flight are left alone; returns how many of the device's there are.
QV_PLATFORM_API size_t ClearPipes(DeviceId device);

// What the device does with the bytes it takes: called once per completed
// write transfer, at the time it completes. It answers with Deliver(); a
// Remove() from here fails the write being taken.
class DeviceBehaviour {
public:
    virtual ~DeviceBehaviour() = default;
    virtual void OnWrite(DeviceId device, const uint8_t* data, size_t size) = 0;
};
QV_PLATFORM_API void SetBehaviour(DeviceId device, DeviceBehaviour* behaviour);

// ---- Failures of single calls: the (after + 1)-th call from now on fails,
// `times` times in a row, with the error.
enum class Api {
    LocalAlloc,
    SetupDiGetClassDevsW,
    SetupDiEnumDeviceInterfaces,
    SetupDiGetDeviceInterfaceDetailW,  // the call with a buffer
    LoadLibraryExW,
    GetProcAddress,  // on the driver installer's module
};
QV_PLATFORM_API void FailCall(Api api, DWORD error, unsigned after = 0, unsigned times = 1);
// The detail call without a buffer reports no required size.
QV_PLATFORM_API void SetDetailSizeUnreported(bool unreported);

// ---- Driver installer and WOW64. Without IsWow64Process at all: start the
// process with QUORVEL_TEST_NO_ISWOW64=1 in its environment (it is looked up at load).
// The installer is the entry point that GetProcAddress gives for
// "UpdateDriverForPlugAndPlayDevicesW" on the module that LoadLibraryExW gives
// for "newdev.dll" with LOAD_LIBRARY_SEARCH_SYSTEM32, and only with that flag;
// both calls are in the journal (the name as text, the flags as args[0]) and
// fail as FailCall plans.
enum class InstallOutcome { Installs, Fails, NeedsRestart };
struct InstallCall {
    bool parentWindowNull;
    std::u16string hardwareId;
    std::u16string infPath;
    DWORD flags;
};
QV_PLATFORM_API void SetInstallOutcome(InstallOutcome outcome);
QV_PLATFORM_API std::vector<InstallCall> InstallCalls();
QV_PLATFORM_API void SetWow64(bool wow64);

// ---- Module resources: replace or drop the library's embedded image.
QV_PLATFORM_API void ReplaceResource(LPCWSTR type, WORD id, const Bytes& bytes);
QV_PLATFORM_API void RemoveResource(LPCWSTR type, WORD id);

// ---- Error texts and local memory.
QV_PLATFORM_API void SetErrorText(DWORD code, const std::u16string& text);  // empty: no text
QV_PLATFORM_API size_t LiveLocalBlocks();
QV_PLATFORM_API size_t LocalAllocCalls();
// True while the calling thread is inside a platform call, so that a test's
// counting allocator can tell the library's allocations from the platform's.
QV_PLATFORM_API bool InsidePlatform();

// ---- What the library asked of the system, in order.
struct Call {
    std::string function;
    std::u16string text;  // a path, where the call takes one
    DWORD args[4];
    HANDLE handle;  // the handle the call was given or returned
};
QV_PLATFORM_API const std::vector<Call>& Journal();
QV_PLATFORM_API void SetJournal(bool on);
QV_PLATFORM_API void ClearJournal();
// Misuses of the system that the simulation noticed (an overlapped record
// reused while its transfer was in flight, a wait that could never end).
QV_PLATFORM_API const std::vector<std::string>& Faults();

}  // namespace qvsim
