#pragma once

#include <string>

#include "include/quorvel.h"

// UTF-16 to UTF-8, an unpaired surrogate as U+FFFD; a null text is empty.
std::string Utf8FromUtf16(const QUORVEL_WCHAR* text);
