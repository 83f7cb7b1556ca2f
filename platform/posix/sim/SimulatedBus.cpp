// The simulated bus as the subset sees it, and the choice of it by a test
// program. Every control of the simulation checks that the process uses it.
#include <cstdio>
#include <cstdlib>

#include "platform/posix/Bus.h"
#include "platform/posix/sim/SimCore.h"

namespace qvsim::core {

namespace {

bool ModuleCall(const char* function, const std::u16string& name, DWORD flags)
{
    Record(function, nullptr, name, flags);
    return PlannedFailure(std::string(function) == "LoadLibraryExW" ? qvsim::Api::LoadLibraryExW
                                                                    : qvsim::Api::GetProcAddress);
}

void DeviceCall(const char* function, HANDLE handle, const std::u16string& text, DWORD a0, DWORD a1)
{
    Record(function, handle, text, a0, a1);
}

bool SetupCallFails(const char* function)
{
    const std::string name = function;
    return PlannedFailure(name == "SetupDiGetClassDevsW"          ? qvsim::Api::SetupDiGetClassDevsW
                          : name == "SetupDiEnumDeviceInterfaces" ? qvsim::Api::SetupDiEnumDeviceInterfaces
                                                                  : qvsim::Api::SetupDiGetDeviceInterfaceDetailW);
}

void Start(bool fromEnvironment)
{
    qvposix::SetAllocationFault([] { return PlannedFailure(qvsim::Api::LocalAlloc); });
    qvposix::SetModuleCallHook(ModuleCall);
    qvposix::SetDeviceCallHook(DeviceCall);
    qvposix::SetSetupCallFault(SetupCallFails);
    if (fromEnvironment) {
        AttachHostMouse();
    }
}

void Die(const char* what)
{
    std::fprintf(stderr, "quorvel: %s; this process uses %s\n", what, qvposix::Bus().name);
    std::abort();
}

}  // namespace

void RequireSimulation(const char* control)
{
    if (&qvposix::Bus() != &qvposix::SimulatedBus()) {
        const std::string what = std::string("qvsim::") + control + " is a control of the simulated bus";
        Die(what.c_str());
    }
}

}  // namespace qvsim::core

const qvposix::BusOperations& qvposix::SimulatedBus()
{
    using namespace qvsim::core;
    static const BusOperations bus = {
        .name = "the simulated bus",
        .Start = Start,
        .NewList = NewList,
        .ListedPaths = ListedPaths,
        .DestroyList = DestroyList,
        .OpenPipe = OpenPipe,
        .CreateEvent = CreateEvent,
        .BeginTransfer = BeginTransfer,
        .Transfer = PipeTransfer,
        .Wait = Wait,
        .OverlappedResult = OverlappedResult,
        .Cancel = Cancel,
        .Close = Close,
        .InstallDriver = InstallDriver,
    };
    return bus;
}

void qvsim::UseSimulation()
{
    if (!qvposix::ChooseBus(qvposix::SimulatedBus())) {
        qvsim::core::Die("qvsim::UseSimulation comes too late");
    }
}
