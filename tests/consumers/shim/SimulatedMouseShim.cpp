// Attaches one simulated mouse running the firmware model when the process
// loads this object, before the host's main runs. The platform layer it links
// to is initialised first, being its dependency.
//
// QVSIM_MOUSE_VERSION sets the firmware version the mouse reports (the
// model's default otherwise), so that a host's output can be told from a
// constant.
#include <cstdlib>

#include "platform/posix/sim/FirmwareModel.h"

namespace {

__attribute__((constructor)) void AttachSimulatedMouse()
{
    qvsim::FirmwareModelOptions options;
    if (const char* version = std::getenv("QVSIM_MOUSE_VERSION")) {
        options.version = version;
    }
    // Lives until the process ends, as the simulated device does.
    static qvsim::FirmwareModel model(options);
    qvsim::Reset();
    qvsim::AttachFirmwareModel(qvsim::Attach(), model);
}

}  // namespace
