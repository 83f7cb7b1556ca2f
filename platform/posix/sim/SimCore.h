// State shared by the files of the simulated bus.
#pragma once

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/Bus.h"
#include "platform/posix/sim/Sim.h"
#include "platform/posix/system/System.h"

namespace qvsim::core {

constexpr uint64_t kNever = UINT64_MAX;

using qvposix::ErrorFromStatus;
using qvposix::IsErrorStatus;
using qvposix::kStatusCancelled;
using qvposix::kStatusPending;
using qvposix::kStatusSuccess;
using qvposix::PlatformCall;
using qvposix::StatusFromError;
using qvposix::EqualsIgnoreCase;
using qvposix::FromUtf8;
using qvposix::ToUtf8;

enum class Kind { Event, Pipe, DeviceList };

struct Object {
    Kind kind = Kind::Event;
    // Event
    bool manualReset = true;
    bool signalled = false;
    // Pipe
    DeviceId device = -1;
    int pipe = -1;
    bool overlapped = false;
    // Device list: the paths of the interfaces when it was made
    std::vector<std::u16string> paths;
};

struct Delivery {
    Bytes bytes;
    DWORD error = 0;  // non-zero: the read ends with this error
    uint64_t at = 0;
    bool afterWait = false;  // held back until a wait for its read runs out
    bool onCancel = false;   // already in the buffer of a read that is cancelled
    size_t offset = 0;       // bytes of it already taken
};

struct Transfer {
    HANDLE file;
    DeviceId device;
    bool read;
    uint8_t* buffer;        // read: where the bytes go
    const uint8_t* data;    // write: read at completion, as a driver would
    DWORD length;
    LPOVERLAPPED overlapped;  // null for a blocking transfer
    uint64_t started;
    std::thread::id thread;  // the thread that started it: CancelIo cancels only its own
    uint64_t cancelAt = kNever;
    uint64_t timeoutAt = kNever;  // blocking transfers: the driver's pipe timeout
    WriteStep step;               // write
    bool released = false;        // an AfterWait write whose wait ran out
    bool done = false;
    // Where a blocking call waits for the outcome; overlapped transfers
    // report it in their record.
    ULONG_PTR* statusOut = nullptr;
    DWORD* bytesOut = nullptr;
};

struct Device {
    DeviceId id;
    std::u16string path;
    GUID interfaceClass;
    bool present = true;
    DWORD vanishError = ERROR_DEVICE_NOT_CONNECTED;
    DWORD openError[2] = {0, 0};  // a pipe's open fails with this, 0: it opens
    std::deque<Delivery> in;
    std::deque<WriteStep> writeScript;
    bool recording = true;
    Bytes received;
    std::vector<Bytes> writes;
    uint64_t cancelDelay = 0;
    uint64_t blockingTimeout = 5000 * 1000;
    DeviceBehaviour* behaviour = nullptr;
};

struct FailurePlan {
    unsigned after = 0;
    unsigned times = 0;
    DWORD error = 0;
};

struct State {
    bool realClock = false;
    uint64_t virtualNow = 0;
    uint64_t realEpoch = 0;

    std::map<uintptr_t, Object> objects;
    uintptr_t nextHandle = 0x100;

    std::deque<Device> devices;  // stable addresses: a behaviour may attach or remove
    std::list<Transfer> transfers;  // in flight

    std::map<Api, FailurePlan> failures;
    InstallOutcome installOutcome = InstallOutcome::Installs;
    std::vector<InstallCall> installCalls;

    bool journalOn = true;
    std::vector<Call> journal;
    std::vector<std::string> faults;
};

State& S();

// Every control of the simulation starts here: it fails loudly, ending the
// process, when the process does not use the simulated bus.
void RequireSimulation(const char* control);

// Handles.
HANDLE NewHandle(Object object);
Object* Find(HANDLE handle);
Object* FindKind(HANDLE handle, Kind kind);
void SetEventState(HANDLE event, bool signalled);

// Time.
uint64_t Now();
// Moves the clock to `until`, completing every transfer due on the way, in
// order of time.
void AdvanceTo(uint64_t until);
// When the transfer will complete, kNever if nothing will end it.
uint64_t DueTime(const Transfer& transfer);
Transfer* InFlight(LPOVERLAPPED overlapped);
// An AfterWait item of the transfer becomes due: the wait for it ran out.
void ReleaseAfterWait(HANDLE event);

Device* FindDevice(DeviceId id);
// Consumes a planned failure of the call, if one is due: true when it fails.
bool PlannedFailure(Api api);

void Record(const char* function, HANDLE handle, std::u16string text = {}, DWORD a0 = 0,
            DWORD a1 = 0, DWORD a2 = 0, DWORD a3 = 0);
void Fault(std::string what);

// The operations of the bus (Bus.h), by the files that implement them.
HDEVINFO NewList(const GUID& classGuid, DWORD flags);  // DeviceLists.cpp
bool ListedPaths(HDEVINFO list, std::vector<std::u16string>* paths);
bool DestroyList(HDEVINFO list);
HANDLE OpenPipe(LPCWSTR name, DWORD access, DWORD share, DWORD disposition,
                DWORD flags);  // BulkDriver.cpp
bool BeginTransfer(HANDLE pipe, LPOVERLAPPED overlapped, qvposix::BusPipe* found);
BOOL PipeTransfer(HANDLE pipe, bool read, LPVOID buffer, DWORD length, LPDWORD count,
                  LPOVERLAPPED overlapped);
BOOL OverlappedResult(HANDLE pipe, LPOVERLAPPED overlapped, LPDWORD count, BOOL wait);
BOOL Cancel(HANDLE pipe);
HANDLE CreateEvent(BOOL manualReset, BOOL initialState, LPCWSTR name);  // Events.cpp
DWORD Wait(HANDLE object, DWORD milliseconds);
BOOL Close(HANDLE object);
BOOL InstallDriver(HWND parent, LPCWSTR hardwareId, LPCWSTR infPath, DWORD flags,
                   PBOOL rebootRequired);  // Installer.cpp
// The mouse that QUORVEL_BUS=sim gives a process (HostMouse.cpp).
void AttachHostMouse();

}  // namespace qvsim::core
