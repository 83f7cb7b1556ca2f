#pragma once

#include "platform/Platform.h"

// One transfer of the caller's buffer on the out pipe (WritePipe) or the in
// pipe (ReadPipe). The byte count is written only by the platform calls; a
// null count is not wanted.
BOOL WritePipe(HANDLE pipe, LPCVOID data, DWORD length, DWORD* count);
BOOL ReadPipe(HANDLE pipe, LPVOID buffer, DWORD length, DWORD* count);
