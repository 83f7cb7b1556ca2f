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
