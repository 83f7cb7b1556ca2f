#pragma once

#include "platform/Platform.h"

// The device-interface class of the bulk driver; the console tool lists the
// mouse's interface by it too.
inline constexpr GUID BulkInterfaceClassGuid = {
    0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};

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
