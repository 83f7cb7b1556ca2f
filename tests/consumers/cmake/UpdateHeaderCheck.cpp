// The same declarations seen from C++.
#include "UpdateHeaderCheck.c"
