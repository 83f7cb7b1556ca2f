// The load frame of the Windows DLL: the module's one piece of load-time work
// runs at process attach; thread attach and detach and the unload run nothing.
#include "api/ModuleState.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        OnProcessAttach();
    }
    return TRUE;
}
