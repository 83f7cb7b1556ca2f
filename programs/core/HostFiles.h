// Files as the updater reads and writes them, with the system's own reason
// for every failure. Paths are UTF-8 in both builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

struct FileWrite {
    bool ok = false;
    bool alreadyExists = false;  // a regular file is there and `replace` was not given
    // What is at the path when it is no regular file: "a FIFO", "a device",
    // "a directory", "a symbolic link (to ...)". Nothing of the kind is ever
    // replaced, with or without `replace`.
    std::string notAFile;
    std::string error;  // the system's reason, when neither of the above
};

// Whether a write to `path` would go ahead: nothing there, or a regular file
// and `replace`. A link is looked at, never followed.
FileWrite CheckWriteTarget(const std::string& path, bool replace);

// Writes the bytes to a new file beside `path` and renames it onto `path`,
// so that a failure leaves whatever was there whole. Only a regular file is
// ever replaced (CheckWriteTarget), and only with `replace`; the new file
// keeps the replaced one's permissions, on Linux as root its owner and group
// too, on Windows its attributes and security.
FileWrite WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, bool replace);

// What a write says of a name that something took while the image was
// written beside it.
FileWrite NameTakenMeanwhile(const std::string& path, bool replace);

// The bytes as they are on a standard stream, flushed (on Windows without
// the text mode's line ends); false with errno's reason.
FileWrite WriteStreamBytes(std::FILE* stream, const std::vector<uint8_t>& bytes);

// The C library's text for errno (standard streams, the C runtime).
std::string ErrnoText(int error);
