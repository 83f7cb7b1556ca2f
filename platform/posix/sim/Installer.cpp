// The driver installer of the simulated system: it records what it was
// asked and answers as the test planned. The system's WOW64 answer, which
// decides which driver the library asks for, is set here too.
#include "platform/posix/sim/SimCore.h"

using namespace qvsim::core;

BOOL qvsim::core::InstallDriver(HWND parent, LPCWSTR hardwareId, LPCWSTR infPath, DWORD flags,
                                PBOOL rebootRequired)
{
    State& s = S();
    s.installCalls.push_back(qvsim::InstallCall{parent == nullptr, hardwareId ? hardwareId : u"",
                                                infPath ? infPath : u"", flags});
    Record("UpdateDriverForPlugAndPlayDevicesW", nullptr, infPath ? infPath : u"", flags);
    switch (s.installOutcome) {
    case qvsim::InstallOutcome::Installs:
        if (rebootRequired) {
            *rebootRequired = FALSE;
        }
        return TRUE;
    case qvsim::InstallOutcome::NeedsRestart:
        if (rebootRequired) {
            *rebootRequired = TRUE;
        }
        return TRUE;
    case qvsim::InstallOutcome::Fails:
        break;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
}

void qvsim::SetInstallOutcome(InstallOutcome outcome)
{
    RequireSimulation("SetInstallOutcome");
    S().installOutcome = outcome;
}

std::vector<qvsim::InstallCall> qvsim::InstallCalls()
{
    RequireSimulation("InstallCalls");
    return S().installCalls;
}

void qvsim::SetWow64(bool wow64)
{
    RequireSimulation("SetWow64");
    qvposix::SetWow64(wow64);
}
