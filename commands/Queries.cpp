#include "commands/Queries.h"

#include "api/LastError.h"
#include "commands/VersionText.h"
#include "include/quorvel.h"
#include "transport/CommandProtocol.h"

namespace {

// The version text starts at this offset of the 160-byte reply.
constexpr DWORD kVersionTextOffset = 64;

// One exchange: the block goes out, and its own 12 bytes receive the reply.
// Both failures record under the operation's name(s); the answer is param1.
DWORD Exchange(CommandBlock* block, LPCWSTR sendFailure, LPCWSTR replyFailure)
{
    DWORD count = 0;
    if (!SendCommandBlock(block, &count)) {
        RecordErrorMessage(sendFailure);
        return 0;
    }
    if (!CollectReply(block, sizeof(CommandBlock))) {
        RecordErrorMessage(replyFailure);
        return 0;
    }
    return block->param1;
}

}  // namespace

LONG SendGetVersionCmd(BYTE* reply)
{
    const CommandBlock block = {GetVersionCmd, 0, kVersionReplyLength};
    DWORD count = 0;
    if (!SendCommandBlock(&block, &count)) {
        return kVersionNotSent;
    }
    if (!CollectReply(reply, kVersionReplyLength)) {
        return kVersionNotCollected;
    }
    return kVersionReplied;
}

DWORD IsSupportedCommand(DWORD code)
{
    // The two names differ in their second letter, as hosts have always seen them.
    CommandBlock block = {IsSupportedCmd, code, 0};
    return Exchange(&block, TEXT("IsSupportedCommand"), TEXT("ISsupportedCommand"));
}

DWORD SendInitFWCmd(LONG first, LONG second)
{
    CommandBlock block = {InitFWCmd, static_cast<DWORD>(second), static_cast<DWORD>(first)};
    return Exchange(&block, TEXT("SendInitFWCmd"), TEXT("SendInitFWCmd"));
}

extern "C" double QUORVEL_CALL GetFirmwareVersion(void)
{
    BYTE reply[kVersionReplyLength];
    if (SendGetVersionCmd(reply) != kVersionReplied) {
        return 0.0;
    }
    return ConvertVersionText(reply + kVersionTextOffset, kVersionReplyLength - kVersionTextOffset);
}

extern "C" int QUORVEL_CALL IsWriteable(void)
{
    return static_cast<int>(IsSupportedCommand(InitWriteCmd));
}

extern "C" int QUORVEL_CALL SendInitFWCommand(int first, int second)
{
    return static_cast<int>(SendInitFWCmd(first, second));
}
