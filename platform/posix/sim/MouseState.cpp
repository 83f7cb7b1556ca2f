/*
 * Loads and saves a mouse's version and image as a single file with a short text header. Reading
 * takes the whole file into memory under a size bound, moves one offset through the header lines,
 * and accepts the rest as the image only if its length is exactly the one declared. Writing fills
 * a temporary file named after the process, which is renamed onto the real path only once all
 * bytes are written and the file is closed. Both report failure by returning false with a text
 * that names the path.
 */
#include "platform/posix/sim/MouseState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qvsim {

namespace {

const char kMagic[] = "quorvel-sim-state 1\n";
// Far above the 1 MiB the mouse takes: the image and its few lines.
constexpr size_t kMaximumBytes = 2 * 1024 * 1024;

// Reads one "key value" line at *at. For key "version" and the line "version 1.05", the value is
// "1.05" and *at moves past the newline. A line without a newline or with another key fails and
// leaves both untouched. *at must not lie beyond the end of bytes.
bool ReadLine(const Bytes& bytes, size_t* at, const std::string& key, std::string* value)
{
    const auto end = std::find(bytes.begin() + static_cast<long>(*at), bytes.end(), '\n');
    const std::string line(bytes.begin() + static_cast<long>(*at), end);
    if (end == bytes.end() || line.rfind(key + " ", 0) != 0) {
        return false;
    }
    *value = line.substr(key.size() + 1);
    *at = static_cast<size_t>(end - bytes.begin()) + 1;
    return true;
}

// At most the bound and one byte more, whatever the file is.
bool ReadBounded(const std::string& path, Bytes* bytes, std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    // Opening a directory read-only succeeds, so it is caught here to give a plain reason.
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        *error = "is a directory";
        return false;
    }
    // The extra byte tells a file of exactly the limit from a longer one without relying on a
    // reported size.
    bytes->resize(kMaximumBytes + 1);
    size_t filled = 0;
    while (filled < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + filled, bytes->size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes->resize(filled);
    if (filled > kMaximumBytes) {
        *error = "too large";
        return false;
    }
    return true;
}

// write may take only part of the data, so it loops until all is out. Size 0 succeeds at once,
// which an empty image needs.
bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool ReadMouseState(const std::string& path, bool* found, MouseState* state, std::string* error)
{
    // lstat does not follow links, so a dangling symbolic link counts as found and fails to open
    // instead of passing for a first run.
    struct stat status;
    *found = ::lstat(path.c_str(), &status) == 0;
    if (!*found) {
        return true;  // a first run: the mouse as it leaves the factory
    }
    Bytes bytes;
    std::string reason;
    if (!ReadBounded(path, &bytes, &reason)) {
        *error = "cannot read the simulated mouse's state " + path + ": " + reason;
        return false;
    }
    // sizeof counts the terminating NUL, which is not in the file.
    const size_t magic = sizeof kMagic - 1;
    size_t at = magic;
    std::string size;
    // The order matters: the length check guards memcmp, and both ReadLine calls must have moved
    // `at` before the bytes left are counted. Sizes are compared as text, so "image 03" is refused
    // even with three bytes left. On failure state->version may already be changed, so callers
    // must not use the state.
    if (bytes.size() < magic || std::memcmp(bytes.data(), kMagic, magic) != 0 ||
        !ReadLine(bytes, &at, "version", &state->version) || !ReadLine(bytes, &at, "image", &size) ||
        size != std::to_string(bytes.size() - at) || state->version.empty()) {
        *error = "the simulated mouse's state " + path + " is damaged; remove it to start afresh";
        return false;
    }
    state->image.assign(bytes.begin() + static_cast<long>(at), bytes.end());
    return true;
}

bool WriteMouseState(const std::string& path, const MouseState& state, std::string* error)
{
    const std::string head = kMagic + std::string("version ") + state.version + "\nimage " +
                             std::to_string(state.image.size()) + "\n";
    // Being beside the target keeps the rename within one directory, and the process id keeps two
    // processes from writing the same temporary file.
    const std::string temporary = path + ".new-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 &&
              WriteAll(fd, reinterpret_cast<const uint8_t*>(head.data()), head.size()) &&
              WriteAll(fd, state.image.data(), state.image.size());
    // Saved now because close and unlink can overwrite errno.
    int saved = errno;
    // close can report a write error that came late, so it counts as a failure, but it does not
    // replace an earlier reason.
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        *error = "cannot keep the simulated mouse's state in " + path + ": " + std::strerror(saved);
    }
    return ok;
}

}  // namespace qvsim
