// The DLL's own stack protector guard (StackGuard.cpp).
#pragma once

// Gives the guard its value for this process. Runs first at process attach,
// before any protected frame of the library's is entered: a frame that had
// copied the earlier value would fail its check on return.
void SeedStackGuard();
