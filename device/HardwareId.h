// The device in update mode, by its USB vendor and product ID.
#pragma once

#include "platform/Platform.h"

// "USB\VID_vvvv&PID_pppp": what the driver installer is given.
extern const WCHAR UpdateModeHardwareId[];

// Non-zero when the interface path, `length` characters, names the update-mode
// device: it starts with "\\?\usb#" and its device-ID field, the one after
// that, is "vid_vvvv&pid_pppp", alone or followed by "&" (an interface of a
// composite device), without regard to case. Another maker's device may expose the same
// interface class.
BOOL PathNamesUpdateModeDevice(LPCWSTR path, DWORD length);
