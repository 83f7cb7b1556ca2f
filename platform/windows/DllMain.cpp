// The load frame of the Windows DLL: at process attach the stack guard is
// seeded and the module's one piece of load-time work runs, and an unload by
// FreeLibrary closes the pipes and events; thread attach and detach, and the
// end of the process, run nothing. Compiled without the stack protector, as
// its frame lives across the seeding of the guard.
#include "api/ModuleState.h"
#include "platform/windows/StackGuard.h"

// DllMain entry point (learn.microsoft.com, "DllMain entry point"): at
// DLL_PROCESS_DETACH, lpvReserved is null when FreeLibrary unloads the DLL
// (or its load failed) and non-null when the process is terminating; then
// every other thread has ended or been ended and the system reclaims the
// handles itself, so nothing is done. CloseHandle is a Kernel32 call, which
// "Dynamic-Link Library Best Practices" counts among what DllMain may do.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        SeedStackGuard();
        OnProcessAttach();
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        OnProcessDetach();
    }
    return TRUE;
}
