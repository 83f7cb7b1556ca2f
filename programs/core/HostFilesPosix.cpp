// POSIX files: open/read/write with strerror's reasons.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "programs/core/HostFiles.h"

std::string ErrnoText(int error)
{
    return std::strerror(error);
}

FileRead ReadFileBounded(const std::string& path, size_t limit)
{
    FileRead read;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        read.error = ErrnoText(errno);
        return read;
    }
    struct stat status;
    const bool known = fstat(fd, &status) == 0;
    if (known && S_ISDIR(status.st_mode)) {
        read.isDirectory = true;
        read.error = ErrnoText(EISDIR);  // what read() would say
        close(fd);
        return read;
    }
    // A regular file tells its size; anything else is read up to the bound.
    if (known && S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) > limit) {
        read.tooLarge = true;
        close(fd);
        return read;
    }
    read.bytes.resize(limit + 1);
    size_t filled = 0;
    while (filled < read.bytes.size()) {
        const ssize_t n = ::read(fd, read.bytes.data() + filled, read.bytes.size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            read.error = ErrnoText(errno);
            close(fd);
            read.bytes.clear();
            return read;
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<size_t>(n);
    }
    close(fd);
    read.tooLarge = filled > limit;
    read.bytes.resize(read.tooLarge ? 0 : filled);
    read.bytes.shrink_to_fit();
    read.ok = !read.tooLarge;
    return read;
}

namespace {

bool WriteAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string KindOf(const std::string& path, const struct stat& status)
{
    if (S_ISDIR(status.st_mode)) {
        return "a directory";
    }
    if (S_ISFIFO(status.st_mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        return "a device";
    }
    if (S_ISSOCK(status.st_mode)) {
        return "a socket";
    }
    if (S_ISLNK(status.st_mode)) {
        char target[4096];
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        return length > 0 ? "a symbolic link (to " + std::string(target, static_cast<size_t>(length)) + ")"
                          : "a symbolic link";
    }
    return "no regular file";
}

// The path looked at without following a link: free, or a regular file
// (then *existing has its status and *exists is set).
FileWrite Inspect(const std::string& path, bool replace, struct stat* existing, bool* exists)
{
    FileWrite result;
    *exists = false;
    if (lstat(path.c_str(), existing) != 0) {
        result.ok = errno == ENOENT;
        result.error = result.ok ? "" : ErrnoText(errno);
        return result;
    }
    if (!S_ISREG(existing->st_mode)) {
        result.notAFile = KindOf(path, *existing);
        return result;
    }
    *exists = true;
    result.alreadyExists = !replace;
    result.ok = replace;
    return result;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The replaced file's permissions, and as root its owner and group: the
// owner first, as a change of owner clears the set-ID bits.
bool KeepPermissions(int fd, const struct stat& existing)
{
    if (geteuid() == 0 && fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        return false;
    }
    return fchmod(fd, existing.st_mode & 07777) == 0;
}

}  // namespace

FileWrite CheckWriteTarget(const std::string& path, bool replace)
{
    struct stat existing;
    bool exists = false;
    return Inspect(path, replace, &existing, &exists);
}

FileWrite WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, bool replace)
{
    struct stat existing;
    bool exists = false;
    FileWrite result = Inspect(path, replace, &existing, &exists);
    if (!result.ok) {
        return result;
    }
    result.ok = false;
    std::random_device random;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = path + ".tmp-" + std::to_string(random());
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        result.error = "cannot create a file beside it: " + ErrnoText(errno);
        return result;
    }
    if (!WriteAll(fd, bytes) || (exists && !KeepPermissions(fd, existing)) || fsync(fd) != 0) {
        result.error = ErrnoText(errno);
        close(fd);
        unlink(temporary.c_str());
        return result;
    }
    if (close(fd) != 0) {
        result.error = ErrnoText(errno);
        unlink(temporary.c_str());
        return result;
    }
    int error = 0;
    if (exists) {
        // What was looked at before the write is what the rename replaces:
        // a FIFO or a link put there meanwhile is left alone. Between this
        // look and the rename a window remains, of two calls instead of the
        // whole write.
        struct stat now;
        if (lstat(path.c_str(), &now) != 0 || !S_ISREG(now.st_mode) || !SameFile(now, existing)) {
            unlink(temporary.c_str());
            result.error = "it changed while the image was written, and was left as it is";
            return result;
        }
        error = rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
    } else {
        // link() refuses an existing name in one step, where a test before a
        // rename would leave a window for another writer.
        error = link(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
        if (error == EPERM || error == ENOTSUP) {  // a file system without hard links
            struct stat now;
            if (lstat(path.c_str(), &now) == 0) {
                error = EEXIST;
            } else {
                error = rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
            }
        }
    }
    unlink(temporary.c_str());
    if (error == EEXIST) {
        return NameTakenMeanwhile(path, replace);
    }
    if (error) {
        result.error = ErrnoText(error);
        return result;
    }
    result.ok = true;
    return result;
}

FileWrite WriteStreamBytes(std::FILE* stream, const std::vector<uint8_t>& bytes)
{
    FileWrite result;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() || std::fflush(stream) != 0) {
        result.error = errno ? ErrnoText(errno) : "write error";
        return result;
    }
    result.ok = true;
    return result;
}
