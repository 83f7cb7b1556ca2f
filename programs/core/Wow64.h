// Windows: whether this 32-bit process runs under WOW64, on 64-bit Windows,
// where the system does not let the library install the mouse's driver
// itself (the installer refuses with ERROR_IN_WOW64).
#pragma once

bool RunsUnderWow64();
