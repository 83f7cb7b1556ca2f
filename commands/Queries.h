/*
 * Each query sends one command block, then collects its reply.
 */
#pragma once

#include "platform/Platform.h"

// Results of SendGetVersionCmd.
constexpr LONG kVersionReplied = 0;
constexpr LONG kVersionNotSent = 2;
constexpr LONG kVersionNotCollected = 4;

LONG SendGetVersionCmd(BYTE* reply);  // reply: 160 bytes
DWORD IsSupportedCommand(DWORD code);
// The block carries second ahead of first; a failed exchange returns 0.
DWORD SendInitFWCmd(LONG first, LONG second);
