// The transfer operations: one pipe transfer each, nothing interpreted, the
// caller's byte count handed on. Order and chunking are the host's affair.
#include "api/ModuleState.h"
#include "include/quorvel.h"
#include "transport/CommandProtocol.h"
#include "transport/PipeTransfer.h"

namespace {

// The update block always names the device's write unit of 3072 bytes.
constexpr DWORD kUpdateUnit = 3072;

}  // namespace

extern "C" int QUORVEL_CALL InitWriteFirmware(const QUORVEL_UINT32* value, QUORVEL_UINT32 param,
                                              QUORVEL_UINT32* bytesWritten)
{
    const CommandBlock block = {InitWriteCmd, param, *value};
    return SendCommandBlock(&block, bytesWritten);
}

extern "C" int QUORVEL_CALL WriteFirmware(QUORVEL_UINT32 length, const void* data,
                                          QUORVEL_UINT32* bytesWritten)
{
    return WritePipe(g_module.outPipe, data, length, bytesWritten);
}

extern "C" int QUORVEL_CALL UpdateFirmware(QUORVEL_UINT32* bytesWritten)
{
    const CommandBlock block = {UpdateCmd, kUpdateUnit, 0};
    return SendCommandBlock(&block, bytesWritten);
}

extern "C" int QUORVEL_CALL ReadFirmware(QUORVEL_UINT32* bytesRead)
{
    CommandBlock block;  // the acknowledgement is read and dropped
    return ReadPipe(g_module.inPipe, &block, sizeof block, bytesRead);
}
