// The same declarations seen from C++.
#include "HeaderCheck.c"
