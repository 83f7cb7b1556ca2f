// What a module's load frame tells the platform about the module.
#pragma once

#include "platform/posix/WinApi.h"

// Registers a resource of the module that contains `anchor`, the way the
// system's loader finds the resource section of a loaded module.
QV_PLATFORM_API void QvRegisterResource(const void* anchor, LPCWSTR type, WORD id,
                                        const void* data, DWORD size);
