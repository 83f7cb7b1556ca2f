// Windows: the library talks to the real mouse; there is nothing to set up.
#include "programs/core/Wow64.h"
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

// Refuses the simulation options, which the option table accepts in any build. badArguments makes
// RunTool end as a usage error; the library is then never loaded.
HostPrepared PrepareHost(const HostSetup& setup)
{
    HostPrepared prepared;
    // Each option counts by itself, so --sim-state alone is refused as well, even without --sim.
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

// The argument is ignored: the advice depends only on whether this 32-bit process runs on 64-bit
// Windows, which also decides the driver file named.
std::string NoMouseAdvice(bool)
{
    if (RunsUnderWow64()) {
        return "on 64-bit Windows the library cannot install the mouse's driver itself: an administrator "
               "installs it once with 'pnputil /add-driver bulknelta64.inf /install' in the folder of "
               "Quorvel.dll, then plugs the mouse in again in update mode";
    }
    return "if the mouse is plugged in and in update mode, its driver may be missing: an administrator "
           "installs it with 'pnputil /add-driver bulknelta32.inf /install' in the folder of Quorvel.dll";
}
