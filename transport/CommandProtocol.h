#pragma once

#include <bit>

#include "platform/Platform.h"

// Three little-endian 32-bit words on the wire; the in-memory record is the
// wire layout on every target this library is built for.
struct CommandBlock {
    DWORD code;
    DWORD param1;  // first parameter; in a reply, the answer
    DWORD param2;
};
static_assert(sizeof(CommandBlock) == 12);
static_assert(std::endian::native == std::endian::little);

enum CommandCode : DWORD {
    GetVersionCmd = 1,
    IsSupportedCmd = 2,
    InitWriteCmd = 6,
    InitFWCmd = 20,
    UpdateCmd = 21,
};

constexpr DWORD kVersionReplyLength = 160;

// Writes the block's 12 bytes on the out pipe; the block counts as sent when
// WritePipe succeeds. In blocking mode that is the platform write's own word:
// the count is not compared there.
BOOL SendCommandBlock(const CommandBlock* block, DWORD* count);

// Reads from the in pipe until length bytes have arrived; the read that
// completes the reply decides the result.
BOOL CollectReply(LPVOID destination, DWORD length);
