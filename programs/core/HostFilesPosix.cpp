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

bool PathExists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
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

}  // namespace

FileWrite WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, bool replace)
{
    FileWrite result;
    std::random_device random;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = path + ".tmp-" + std::to_string(random());
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        result.error = "cannot create a file beside it: " + ErrnoText(errno);
        return result;
    }
    if (!WriteAll(fd, bytes) || fsync(fd) != 0) {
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
    if (replace) {
        error = rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
    } else {
        // link() refuses an existing name in one step, where a test before a
        // rename would leave a window for another writer.
        error = link(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
        if (error == EPERM || error == ENOTSUP) {  // a file system without hard links
            error = PathExists(path) ? EEXIST : rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
        }
    }
    unlink(temporary.c_str());
    if (error) {
        result.alreadyExists = error == EEXIST;
        result.error = ErrnoText(error);
        return result;
    }
    result.ok = true;
    return result;
}
