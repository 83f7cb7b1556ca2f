#pragma once

#include "platform/Platform.h"

// The device-interface class of the bulk driver.
extern const GUID BulkInterfaceClassGuid;

// Pipe selectors.
constexpr LONG kInPipe = 0;   // "PIPE_0x00", device to host
constexpr LONG kOutPipe = 1;  // "PIPE_0x01", host to device

// The number of present interfaces of the class, or -1.
LONG CountDeviceInterfaces(const GUID* classGuid);

// Opens one pipe of the interface at the index, in overlapped (mode non-zero)
// or blocking mode; INVALID_HANDLE_VALUE after any failure.
HANDLE OpenDevicePipe(const GUID* classGuid, LONG pipe, DWORD index, LONG mode);
