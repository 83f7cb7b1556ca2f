// Windows: the library talks to the real mouse; there is nothing to set up.
#include <windows.h>

#include "programs/quorvel-update/Host.h"

bool HostSimulates()
{
    return false;
}

// Quorvel.dll reads no environment.
std::string EnvironmentProblem()
{
    return {};
}

HostPrepared PrepareHost(const HostSetup& setup)
{
    HostPrepared prepared;
    if (setup.sim || !setup.simFault.empty() || !setup.simState.empty()) {
        prepared.badArguments = true;
        prepared.error = "--sim and its options drive the simulated mouse of the Linux build; "
                         "this build talks to the real one";
        return prepared;
    }
    prepared.ok = true;
    return prepared;
}

std::string SimFaultList()
{
    return {};
}

std::string NoMouseAdvice(bool)
{
    // The library installs the driver itself only where the system lets a
    // 32-bit process do so: under WOW64 the installer refuses (ERROR_IN_WOW64).
    BOOL wow64 = FALSE;
    typedef BOOL(WINAPI * IsWow64ProcessFunction)(HANDLE, PBOOL);
    const auto isWow64 = reinterpret_cast<IsWow64ProcessFunction>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
    if (isWow64) {
        isWow64(GetCurrentProcess(), &wow64);
    }
    if (wow64) {
        return "On 64-bit Windows the library cannot install the mouse's driver itself: an administrator "
               "installs it once with 'pnputil /add-driver bulknelta64.inf /install' in the folder of "
               "Quorvel.dll, then plugs the mouse in again in update mode.";
    }
    return "If the mouse is plugged in and in update mode, its driver may be missing: an administrator "
           "installs it with 'pnputil /add-driver bulknelta32.inf /install' in the folder of Quorvel.dll.";
}
