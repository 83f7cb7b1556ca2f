#include "transport/CommandProtocol.h"

#include "api/ModuleState.h"
#include "transport/PipeTransfer.h"

namespace {

// Reads that deliver nothing do not end a collection by themselves: a reply
// later than one 2000 ms wait is taken by the next read. Three of them in one
// collection (about 6 s of silence in overlapped mode, three failed reads in
// blocking mode) mean the device is gone, and the collection fails.
constexpr DWORD kMaxEmptyReads = 3;

}  // namespace

BOOL SendCommandBlock(const CommandBlock* block, DWORD* count)
{
    return WritePipe(g_module.outPipe, block, sizeof(CommandBlock), count);
}

BOOL CollectReply(LPVOID destination, DWORD length)
{
    BYTE* bytes = static_cast<BYTE*>(destination);
    DWORD received = 0;
    DWORD emptyReads = 0;
    BOOL status = FALSE;
    do {
        DWORD count = 0;
        status = ReadPipe(g_module.inPipe, bytes + received, length - received, &count);
        received += count;
        if (count == 0 && ++emptyReads == kMaxEmptyReads) {
            return FALSE;
        }
    } while (received < length);
    return status;
}
