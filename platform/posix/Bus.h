// The bus behind the POSIX implementation of the Windows subset: what the
// system's bulk driver, Setup API and driver installer do for a device. The
// subset's entry points (system/DeviceCalls.cpp, system/DeviceLists.cpp)
// call the one bus that the process uses, through this table; disk files,
// wide text, error texts, local memory and modules are the subset's own and
// need no bus.
//
// Two buses implement it: the machine's USB devices through libusb (usb/)
// and the simulated bulk driver with its devices (sim/). Which one a process
// uses is decided once (system/BusChoice.cpp) and never changes.
//
// The rules of the calls are the subset's (system/): the checks of their
// arguments, the sizes and errors of the Setup API's records, what a
// transfer does to its count and its OVERLAPPED record before the bus sees
// it. A bus lists interface paths and moves bytes; each operation fails with
// the last error that the Windows call would leave. Handles that a bus
// returns are its own (events, pipes, device lists) and lie outside the
// subset's range for disk files.
#pragma once

#include <string>
#include <vector>

#include "platform/posix/WinApi.h"

namespace qvposix {

// What the checks of a transfer need to know of its pipe.
struct BusPipe {
    bool in = false;          // a bulk pipe moves bytes one way: to the host, or from it
    bool overlapped = false;  // opened with FILE_FLAG_OVERLAPPED
};

struct BusOperations {
    const char* name;  // for messages: "USB", "the simulated bus"

    // Called once, when the process chooses the bus; `fromEnvironment` when
    // the environment chose it rather than a call of the program.
    void (*Start)(bool fromEnvironment);

    // SetupDiGetClassDevsW's list (system/DeviceLists.cpp): the paths of the
    // interfaces of the class, only those present with DIGCF_PRESENT.
    HDEVINFO (*NewList)(const GUID& classGuid, DWORD flags);
    // The paths of a list of this bus, in its order; false when `list` is none.
    bool (*ListedPaths)(HDEVINFO list, std::vector<std::u16string>* paths);
    // False when `list` is none of this bus's lists.
    bool (*DestroyList)(HDEVINFO list);

    // CreateFileW of a device path: one pipe of an interface.
    HANDLE (*OpenPipe)(LPCWSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flags);
    HANDLE (*CreateEvent)(BOOL manualReset, BOOL initialState, LPCWSTR name);
    // ReadFile and WriteFile on a handle that is not a disk file, once the
    // count is cleared and the record marked pending (system/DeviceCalls.cpp):
    // the pipe behind the handle, or false with the last error set when it is
    // none or the bus fails every transfer on it before the checks of the call.
    bool (*BeginTransfer)(HANDLE pipe, LPOVERLAPPED overlapped, BusPipe* found);
    // Then the bytes (`read`: to the host), on a pipe that passed the checks;
    // `overlapped` is null on a pipe opened without FILE_FLAG_OVERLAPPED.
    BOOL (*Transfer)(HANDLE pipe, bool read, LPVOID buffer, DWORD length, LPDWORD count,
                     LPOVERLAPPED overlapped);
    DWORD (*Wait)(HANDLE object, DWORD milliseconds);
    BOOL (*OverlappedResult)(HANDLE pipe, LPOVERLAPPED overlapped, LPDWORD count, BOOL wait);
    // CancelIo: the transfers on the handle that the calling thread started.
    BOOL (*Cancel)(HANDLE pipe);
    // CloseHandle of a handle that is not a disk file.
    BOOL (*Close)(HANDLE object);

    BOOL (*InstallDriver)(HWND parent, LPCWSTR hardwareId, LPCWSTR infPath, DWORD flags,
                          PBOOL rebootRequired);
};

// The buses, each defined in its own folder.
const BusOperations& UsbBus();
const BusOperations& SimulatedBus();
// What a QUORVEL_BUS that names no bus gives: no device at all (system/NoBus.cpp).
const BusOperations& NoBus();

// The bus of this process, chosen on first use from QUORVEL_BUS ("sim" for
// the simulated bus; unset or "usb" for USB; anything else NoBus) unless the
// program chose first.
const BusOperations& Bus();
// The program's own choice, before its first platform call: true when the
// process uses `bus` from now on, false when it already used the other one.
bool ChooseBus(const BusOperations& bus);
// Whether the process has chosen a bus yet: tests show that a refusal came
// before any call of the library.
bool BusChosen();

}  // namespace qvposix
