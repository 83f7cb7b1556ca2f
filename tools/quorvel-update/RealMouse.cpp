// Windows: the library talks to the real mouse; there is nothing to set up.
#include "tools/quorvel-update/Host.h"

bool HostSimulates()
{
    return false;
}

bool PrepareHost(const HostSetup& setup, std::string* error)
{
    if (!setup.simFault.empty()) {
        *error = "--sim-fault drives the simulated mouse of the Linux build; this build talks to the real one";
        return false;
    }
    return true;
}

std::string SimFaultList()
{
    return {};
}
