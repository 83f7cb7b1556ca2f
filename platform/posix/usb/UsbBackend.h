// The USB backend of the POSIX platform layer: the same Windows calls as the
// simulation, on the machine's USB devices through libusb-1.0. The platform's
// entry points branch here at their top; the library never sees which runs.
//
// A process drives real USB unless it used a control of the simulation
// (platform/posix/sim/Sim.h), which selects the simulated system for good.
// Handles of this backend lie in a range of their own, so that calls taking
// a handle follow the handle, whichever system is selected now.
#pragma once

#include "platform/posix/WinApi.h"

namespace qvusb {

HDEVINFO GetClassDevs(const GUID* classGuid, DWORD flags);
BOOL EnumInterfaces(HDEVINFO list, const GUID* classGuid, DWORD index,
                    PSP_DEVICE_INTERFACE_DATA data);
BOOL InterfaceDetail(HDEVINFO list, PSP_DEVICE_INTERFACE_DATA data,
                     PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                     DWORD* requiredSize);
BOOL DestroyList(HDEVINFO list);

HANDLE CreateEvent(BOOL manualReset, BOOL initialState);
HANDLE OpenPipe(LPCWSTR name, DWORD flags);
BOOL Close(HANDLE object);
BOOL Transfer(HANDLE pipe, bool read, LPVOID buffer, DWORD length, LPDWORD count,
              LPOVERLAPPED overlapped);
DWORD Wait(HANDLE event, DWORD milliseconds);
BOOL OverlappedResult(HANDLE pipe, LPOVERLAPPED overlapped, LPDWORD count, BOOL wait);
BOOL Cancel(HANDLE pipe);
BOOL InstallDriver(PBOOL rebootRequired);

}  // namespace qvusb
