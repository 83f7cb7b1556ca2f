// The load frame of the Linux library: what the system's loader does for the
// DLL (its resource section, process attach) happens here, in a static
// initialiser, before any export can run. Nothing runs at dlclose, unlike the
// DLL's unload: an ELF destructor runs at the process's exit too, while the
// host's other threads still run (Windows has ended them by then), and usbfs
// lets an unplugged mouse go whatever is still open.
#include "api/ModuleState.h"
#include "platform/posix/system/Loader.h"

extern "C" const unsigned char QvImageBegin[];  // ResourceSection.S
extern "C" const unsigned char QvImageEnd[];

namespace {

__attribute__((constructor)) void ProcessAttach()
{
    QvRegisterResource(QvImageBegin, TEXT("S19"), 104, QvImageBegin,
                       static_cast<DWORD>(QvImageEnd - QvImageBegin));
    OnProcessAttach();
}

}  // namespace
