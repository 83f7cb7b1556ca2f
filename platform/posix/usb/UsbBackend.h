// The USB bus's operations: what the bulk driver, the Setup API and the
// driver installer do for the machine's USB devices, through libusb-1.0.
// UsbBus.cpp puts them in the bus table (platform/posix/Bus.h), where the
// subset's entry points reach them when the process uses USB; each keeps the
// contract of its entry in that table, last error included.
//
// The process chose this bus for good (system/BusChoice.cpp): no handle of
// the other bus ever reaches these calls. Theirs (events, pipes, device
// lists) lie in a range apart from the subset's disk files, and one they do
// not know fails with ERROR_INVALID_HANDLE.
#pragma once

#include "platform/posix/Bus.h"

namespace qvusb {

HDEVINFO NewList(const GUID& classGuid, DWORD flags);
bool ListedPaths(HDEVINFO list, std::vector<std::u16string>* paths);
bool DestroyList(HDEVINFO list);

HANDLE CreateEvent(BOOL manualReset, BOOL initialState);
HANDLE OpenPipe(LPCWSTR name, DWORD flags);
BOOL Close(HANDLE object);
bool BeginTransfer(HANDLE pipe, LPOVERLAPPED overlapped, qvposix::BusPipe* found);
BOOL Transfer(HANDLE pipe, bool read, LPVOID buffer, DWORD length, LPDWORD count,
              LPOVERLAPPED overlapped);
DWORD Wait(HANDLE event, DWORD milliseconds);
BOOL OverlappedResult(HANDLE pipe, LPOVERLAPPED overlapped, LPDWORD count, BOOL wait);
BOOL Cancel(HANDLE pipe);
BOOL InstallDriver(PBOOL rebootRequired);

}  // namespace qvusb
