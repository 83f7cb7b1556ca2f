#include "api/ModuleState.h"

#include "device/DriverInstall.h"

// The event fields start at the all-bits-set handle value; nothing else is
// open or allocated until a connect or a failure needs it.
ModuleState g_module = {
    /*overlappedMode*/ 1,
    /*readEvent*/ INVALID_HANDLE_VALUE,
    /*writeEvent*/ INVALID_HANDLE_VALUE,
    /*lastErrorMessage*/ nullptr,
    /*inPipe*/ nullptr,
    /*outPipe*/ nullptr,
    /*writeOverlapped*/ {},
    /*readOverlapped*/ {},
    /*deviceCount*/ 0,
    /*deviceIndex*/ 0,
    /*isWow64Process*/ nullptr,
    /*updateDriver*/ nullptr,
};

void OnProcessAttach()
{
    LookUpIsWow64Process();
}

namespace {

void CloseIfOpen(HANDLE handle)
{
    if (handle && handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
}

}  // namespace

// Windows completes the removal of an unplugged device only once every handle
// to it is closed, and a host that loads the library again after a re-plug
// opens new ones: the old pipes must not outlive the module that held them.
// Every export returns only once its transfers have ended, so none is in
// flight on them now. The record goes with the module, so it is left as it is.
void OnProcessDetach()
{
    CloseIfOpen(g_module.inPipe);
    CloseIfOpen(g_module.outPipe);
    CloseIfOpen(g_module.readEvent);
    CloseIfOpen(g_module.writeEvent);
}
