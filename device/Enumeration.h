#pragma once

#include "platform/Platform.h"

// The device-interface class of the bulk driver.
extern const GUID BulkInterfaceClassGuid;

// Pipe selectors.
constexpr LONG kInPipe = 0;   // "PIPE_0x00", device to host
constexpr LONG kOutPipe = 1;  // "PIPE_0x01", host to device

// The number of present interfaces of the class whose path names the
// update-mode device, or -1 when the enumeration fails.
LONG CountDeviceInterfaces(const GUID* classGuid);

// Opens one pipe of the index-th interface of the class whose path names the
// update-mode device (other devices' interfaces are not counted), in
// overlapped (mode non-zero) or blocking mode; INVALID_HANDLE_VALUE after any
// failure, with the thread's last error as the failing call left it.
HANDLE OpenDevicePipe(const GUID* classGuid, LONG pipe, DWORD index, LONG mode);
