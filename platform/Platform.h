// The Windows boundary. The library proper includes this header and nothing
// platform-specific besides: it calls the Windows API by its own names. On
// Windows these are the system's headers; elsewhere they are the project's
// POSIX implementation of just the subset the library calls.
#pragma once

#if defined(_WIN32)
#  ifndef UNICODE
#    define UNICODE
#  endif
#  include <windows.h>
#  include <setupapi.h>
#  include <newdev.h>
#  include <strsafe.h>
#else
#  include "posix/WinApi.h"
#endif
