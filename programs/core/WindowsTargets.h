// What a Windows path may name that no export is written to: a device, and
// a reparse point that stands for another name. Plain rules on the path and
// the tag, without the system, so that both builds test them.
#pragma once

#include <cstdint>
#include <string>

// The device namespace, and the names that are a device in every folder and
// with any extension (nul.s19, C:\out\con), whatever the case.
bool NamesAWindowsDevice(const std::wstring& path);

// A reparse point whose tag makes it another name for something elsewhere
// (a symbolic link, a junction, a mount point), as against one that only
// changes how the file's own data is kept (a cloud file, deduplication).
bool ReparseTagIsALink(uint32_t tag);
