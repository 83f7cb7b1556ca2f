// Files on disk: CreateFileW of any name that is not a device path, and
// WriteFile and CloseHandle on what it opened. Their handles lie in a range
// of their own, so that the calls taking a handle tell them from the bus's.
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/system/System.h"

namespace qvposix {

namespace {

constexpr uintptr_t kFirstHandle = 0x20000000;
constexpr uintptr_t kLastHandle = 0x3FFFFFFC;

struct DiskFiles {
    std::mutex mutex;
    std::map<uintptr_t, int> descriptors;  // by handle
    uintptr_t nextHandle = kFirstHandle;
};

DiskFiles& Files()
{
    static DiskFiles files;
    return files;
}

HANDLE NewHandle(int fd)
{
    DiskFiles& files = Files();
    std::lock_guard<std::mutex> lock(files.mutex);
    while (files.descriptors.count(files.nextHandle)) {
        files.nextHandle = files.nextHandle == kLastHandle ? kFirstHandle : files.nextHandle + 4;
    }
    const uintptr_t value = files.nextHandle;
    files.nextHandle = value == kLastHandle ? kFirstHandle : value + 4;
    files.descriptors[value] = fd;
    return reinterpret_cast<HANDLE>(value);
}

// -1 when the handle is no disk file of this process.
int Descriptor(HANDLE handle)
{
    DiskFiles& files = Files();
    std::lock_guard<std::mutex> lock(files.mutex);
    const auto found = files.descriptors.find(reinterpret_cast<uintptr_t>(handle));
    return found == files.descriptors.end() ? -1 : found->second;
}

DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOSPC:
        return 112;  // ERROR_DISK_FULL
    default:
        return ERROR_GEN_FAILURE;
    }
}

bool HasWriteBits(const struct stat& info)
{
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

// Windows refuses a read-only file, a directory, and a file that another
// handle holds without sharing. Here a file lock stands for the share mode
// (exclusive for no sharing), taken before anything is truncated so that a
// refused open leaves the file as it was; and the write bits stand for the
// read-only attribute, also for root, who would otherwise be let through.
HANDLE OpenDiskFile(LPCWSTR name, DWORD share, DWORD disposition)
{
    const std::string path = ToUtf8(name);
    struct stat info;
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && (S_ISDIR(info.st_mode) || !HasWriteBits(info))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!exists && disposition == OPEN_EXISTING) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (!exists) {
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        struct stat folderInfo;
        if (::stat(folder.c_str(), &folderInfo) == 0 && !HasWriteBits(folderInfo)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    const int lock = share & (FILE_SHARE_READ | FILE_SHARE_WRITE) ? LOCK_SH : LOCK_EX;
    if (::flock(fd, lock | LOCK_NB) != 0) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    if (disposition == CREATE_ALWAYS && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        SetLastError(ErrorFromErrno(error));
        return INVALID_HANDLE_VALUE;
    }
    return NewHandle(fd);
}

BOOL WriteDiskFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD count)
{
    const int fd = Descriptor(file);
    const char* bytes = static_cast<const char*>(buffer);
    DWORD written = 0;
    while (written < length) {
        const ssize_t n = ::write(fd, bytes + written, length - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            *count = written;
            SetLastError(ErrorFromErrno(n < 0 ? errno : ENOSPC));
            return FALSE;
        }
        written += static_cast<DWORD>(n);
    }
    *count = written;
    return TRUE;
}

bool IsDiskFile(HANDLE handle)
{
    return Descriptor(handle) >= 0;
}

BOOL CloseDiskFile(HANDLE file)
{
    DiskFiles& files = Files();
    std::lock_guard<std::mutex> lock(files.mutex);
    const auto found = files.descriptors.find(reinterpret_cast<uintptr_t>(file));
    if (found == files.descriptors.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ::close(found->second);
    files.descriptors.erase(found);
    return TRUE;
}

}  // namespace qvposix
