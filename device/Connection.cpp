// Counting the device and opening its two pipes.
#include "api/LastError.h"
#include "api/ModuleState.h"
#include "device/DriverInstall.h"
#include "device/Enumeration.h"
#include "include/quorvel.h"

namespace {

BOOL Connected()
{
    return g_module.outPipe && g_module.inPipe;
}

// The pipes exist only while the bulk driver is bound, so an open that was
// refused or found the pipe in use met an installed driver and a mouse that
// another program holds: a forced reinstall would restart the device in the
// middle of that program's update. Any other failure may be a driver that is
// missing or broken.
BOOL MayNeedTheDriver(DWORD openError)
{
    return openError != ERROR_ACCESS_DENIED && openError != ERROR_SHARING_VIOLATION &&
           openError != ERROR_BUSY;
}

// Opens the out pipe, then the in pipe. Connected only when both are open: a
// call that finds the out pipe already open (its in-pipe open failed before)
// opens the in pipe alone, in the mode in which the out pipe was opened.
LONG ConnectToDevice(LONG mode)
{
    if (g_module.deviceCount == 0 ||
        !(g_module.deviceIndex < static_cast<DWORD>(g_module.deviceCount))) {
        return 0;
    }
    if (g_module.outPipe) {
        mode = g_module.overlappedMode;  // the mode of the open that left the in pipe empty
    } else {
        const HANDLE out = OpenDevicePipe(&BulkInterfaceClassGuid, kOutPipe,
                                          g_module.deviceIndex, mode);
        if (out == INVALID_HANDLE_VALUE) {
            if (MayNeedTheDriver(GetLastError())) {
                InstallDeviceDriver();
            }
            return 0;
        }
        g_module.outPipe = out;
    }
    const HANDLE in = OpenDevicePipe(&BulkInterfaceClassGuid, kInPipe, g_module.deviceIndex, mode);
    if (in == INVALID_HANDLE_VALUE) {
        RecordErrorMessage(TEXT("ConnectToDevice"));
        return 0;
    }
    g_module.inPipe = in;
    return 1;
}

}  // namespace

extern "C" int QUORVEL_CALL QueryNumberOfDevices(void)
{
    g_module.deviceCount = CountDeviceInterfaces(&BulkInterfaceClassGuid);
    return g_module.deviceCount;
}

extern "C" int QUORVEL_CALL GetTheDevice(void)
{
    if (Connected()) {
        return 1;
    }
    QueryNumberOfDevices();
    return ConnectToDevice(1);
}

extern "C" int QUORVEL_CALL ConnectToTheDevice(int mode)
{
    if (Connected()) {
        return 1;
    }
    return ConnectToDevice(mode);
}
