// Files as the updater reads and writes them, with the system's own reason
// for every failure. Paths are UTF-8 in both builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FileRead {
    bool ok = false;
    bool tooLarge = false;  // more than the limit: only limit + 1 bytes were read
    bool isDirectory = false;
    std::string error;      // "is a directory", "No such file or directory", ...
    std::vector<uint8_t> bytes;
};

// Reads at most limit + 1 bytes, whatever the file is (a regular file, a
// device, a FIFO): a larger one is refused without being read to its end.
FileRead ReadFileBounded(const std::string& path, size_t limit);

// Writes the bytes to a new file beside `path` and renames it onto `path`,
// so that a failure leaves whatever was there whole. Without `replace` an
// existing file is never replaced (alreadyExists then says why).
struct FileWrite {
    bool ok = false;
    bool alreadyExists = false;
    std::string error;
};
FileWrite WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, bool replace);

bool PathExists(const std::string& path);

// The C library's text for errno (standard streams, the C runtime).
std::string ErrnoText(int error);
