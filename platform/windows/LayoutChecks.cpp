// The records the library hands the system must have the 32-bit layouts that
// setupapi checks (it refuses any other size field) and the kernel expects.
#include "platform/Platform.h"

static_assert(sizeof(void*) == 4, "Quorvel.dll is a 32-bit library");
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 28);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 6);
static_assert(sizeof(OVERLAPPED) == 20);
static_assert(sizeof(DWORD) == 4 && sizeof(WCHAR) == 2);
