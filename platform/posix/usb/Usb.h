// Controls of the USB backend, for tests and tools only. The library itself
// never includes this header.
#pragma once

#include <string>

#include "platform/posix/WinApi.h"

namespace qvusb {

// Cancels what is in flight, closes the devices and ends the libusb context,
// as a process does before the USB system it talked to goes away (a test's
// fake bus). Handles of the backend are invalid afterwards; the next call
// that needs USB starts a new context.
QV_PLATFORM_API void Shutdown();

// The time limit of a blocking transfer, after which it fails with
// ERROR_SEM_TIMEOUT, as the bulk driver's pipe timeout (default 5000 ms).
QV_PLATFORM_API void SetPipeTimeoutMs(unsigned milliseconds);

// How long a close (and Shutdown) waits for the transfers it cancelled to
// come back before it gives up on them, and a blocking transfer for its own
// after the pipe timeout (default 2000 ms).
QV_PLATFORM_API void SetCancelWaitMs(unsigned milliseconds);

// The interface path the backend lists for a device of the update-mode ID on
// the bus at the port path ("2", "1.4"), as SetupDiGetDeviceInterfaceDetailW
// reports it.
QV_PLATFORM_API std::u16string InterfacePath(int bus, const std::string& portPath);

}  // namespace qvusb
