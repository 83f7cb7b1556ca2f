// Controls of the system behind the simulated bus: error texts, local
// memory, WOW64 and module resources, which the Windows subset keeps.
#include "platform/posix/sim/SimCore.h"

using qvsim::core::RequireSimulation;

void qvsim::SetErrorText(DWORD code, const std::u16string& text)
{
    RequireSimulation("SetErrorText");
    qvposix::SetErrorText(code, text);
}

size_t qvsim::LiveLocalBlocks()
{
    RequireSimulation("LiveLocalBlocks");
    return qvposix::LiveLocalBlocks();
}

size_t qvsim::LocalAllocCalls()
{
    RequireSimulation("LocalAllocCalls");
    return qvposix::LocalAllocCalls();
}

bool qvsim::InsidePlatform()
{
    return qvposix::InsidePlatform();
}

void qvsim::ReplaceResource(LPCWSTR type, WORD id, const Bytes& bytes)
{
    RequireSimulation("ReplaceResource");
    qvposix::ReplaceResource(type, id, bytes.data(), static_cast<DWORD>(bytes.size()));
}

void qvsim::RemoveResource(LPCWSTR type, WORD id)
{
    RequireSimulation("RemoveResource");
    qvposix::RemoveResource(type, id);
}
