// Files, events and waits. A device path opens a pipe of the simulated bulk
// driver; any other name is a file on disk.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/SimCore.h"
#include "platform/posix/usb/UsbBackend.h"

namespace qvsim::core {

namespace {

// Maps the errno of open, ftruncate and write to a small set of Windows codes; the rest become
// ERROR_GEN_FAILURE. OpenDiskFile opens with O_CREAT, so ENOENT there points to a missing folder
// rather than a missing file, hence ERROR_PATH_NOT_FOUND.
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

// True when owner, group or others may write, whoever the caller is: mode 0444 counts as
// read-only, 0644 does not.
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
    // Decided before open, which is passed O_CREAT and would otherwise create the file that the
    // caller requires to exist.
    if (!exists && disposition == OPEN_EXISTING) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (!exists) {
        const size_t slash = path.rfind('/');
        // The slash is kept so that "/a.bin" gives "/" and not an empty name; "out/a.bin" gives
        // "out/" and a bare "a.bin" gives ".".
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        struct stat folderInfo;
        // A folder that cannot be examined is not refused here: the open below fails and gives the
        // reason.
        if (::stat(folder.c_str(), &folderInfo) == 0 && !HasWriteBits(folderInfo)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    }
    // There is no O_TRUNC, since the content must survive until the lock is held. O_CLOEXEC keeps
    // the descriptor, and the lock with it, from passing to programs that this process executes.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // Sharing of either kind takes the shared lock. The lock belongs to this one open, so a second
    // open of the same file conflicts even within the process. LOCK_NB turns a conflict into an
    // immediate error instead of a wait.
    const int lock = share & (FILE_SHARE_READ | FILE_SHARE_WRITE) ? LOCK_SH : LOCK_EX;
    if (::flock(fd, lock | LOCK_NB) != 0) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    if (disposition == CREATE_ALWAYS && ::ftruncate(fd, 0) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        SetLastError(ErrorFromErrno(error));
        return INVALID_HANDLE_VALUE;
    }
    // From here the handle owns the descriptor: CloseHandle closes it and so gives up the lock.
    Object object;
    object.kind = Kind::DiskFile;
    object.fd = fd;
    return NewHandle(object);
}

// Repeats write until the whole length is out, since one call may take only a part: if the first
// takes 6 of 10 bytes, the next starts at byte 6. On failure the count still tells how much was
// written. The count pointer must not be null; a zero length succeeds without touching the file.
BOOL WriteDiskFile(Object& file, LPCVOID buffer, DWORD length, LPDWORD count)
{
    const char* bytes = static_cast<const char*>(buffer);
    DWORD written = 0;
    while (written < length) {
        const ssize_t n = ::write(file.fd, bytes + written, length - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            *count = written;
            // A write that takes nothing without failing sets no errno, so it is reported as a
            // full disk.
            SetLastError(ErrorFromErrno(n < 0 ? errno : ENOSPC));
            return FALSE;
        }
        written += static_cast<DWORD>(n);
    }
    *count = written;
    return TRUE;
}

namespace {

// As the system does: the count is cleared and the record marked pending
// before the handle is even looked at.
void BeginTransferCall(LPDWORD count, LPOVERLAPPED overlapped)
{
    if (count) {
        *count = 0;
    }
    if (overlapped) {
        overlapped->Internal = kStatusPending;
    }
}

}  // namespace
}  // namespace qvsim::core

using namespace qvsim::core;

extern "C" HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share,
                                     LPSECURITY_ATTRIBUTES, DWORD disposition,
                                     DWORD flagsAndAttributes, HANDLE)
{
    PlatformCall call;
    // Pipes of the USB backend are handed over before Record is reached, so only simulated pipes
    // and disk files are recorded here.
    if (IsDevicePath(name) && qvusb::Active()) {
        return qvusb::OpenPipe(name, flagsAndAttributes);
    }
    const HANDLE handle = IsDevicePath(name) ? OpenPipe(name, flagsAndAttributes)
                                             : OpenDiskFile(name, share, disposition);
    Record("CreateFileW", handle, name, access, share, disposition, flagsAndAttributes);
    return handle;
}

extern "C" BOOL WINAPI CloseHandle(HANDLE object)
{
    PlatformCall call;
    if (qvusb::Owns(object)) {
        return qvusb::Close(object);
    }
    Record("CloseHandle", object);
    Object* found = Find(object);
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Only a disk file has a descriptor to release; the other kinds are just entries of the object
    // table.
    if (found->kind == Kind::DiskFile) {
        ::close(found->fd);
    }
    // The found pointer refers into this table and must not be used after the erase.
    S().objects.erase(reinterpret_cast<uintptr_t>(object));
    return TRUE;
}

extern "C" BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD length, LPDWORD count,
                                LPOVERLAPPED overlapped)
{
    PlatformCall call;
    if (qvusb::Owns(file)) {
        return qvusb::Transfer(file, true, buffer, length, count, overlapped);
    }
    Record("ReadFile", file, {}, length, overlapped != nullptr);
    BeginTransferCall(count, overlapped);
    // Reads are served for pipes alone: the handle of a disk file also ends in
    // ERROR_INVALID_HANDLE.
    Object* pipe = FindKind(file, Kind::Pipe);
    if (!pipe) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return PipeTransfer(*pipe, file, true, buffer, length, count, overlapped);
}

extern "C" BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD count,
                                 LPOVERLAPPED overlapped)
{
    PlatformCall call;
    if (qvusb::Owns(file)) {
        return qvusb::Transfer(file, false, const_cast<LPVOID>(buffer), length, count, overlapped);
    }
    Record("WriteFile", file, {}, length, overlapped != nullptr);
    BeginTransferCall(count, overlapped);
    Object* object = Find(file);
    if (object && object->kind == Kind::DiskFile) {
        return WriteDiskFile(*object, buffer, length, count);
    }
    if (!object || object->kind != Kind::Pipe) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return PipeTransfer(*object, file, false, const_cast<LPVOID>(buffer), length, count,
                        overlapped);
}

extern "C" HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState,
                                      LPCWSTR name)
{
    PlatformCall call;
    if (qvusb::Active()) {
        return qvusb::CreateEvent(manualReset, initialState);
    }
    Object object;
    object.kind = Kind::Event;
    object.manualReset = manualReset != FALSE;
    object.signalled = initialState != FALSE;
    const HANDLE event = NewHandle(object);
    // A null name is recorded as empty text, because a string cannot be built from a null pointer.
    Record("CreateEventW", event, name ? name : u"", manualReset, initialState);
    return event;
}

// The all-bits-set value is the current process, which is never signalled
// while the process runs: a wait on it runs out.
extern "C" DWORD WINAPI WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    PlatformCall call;
    if (qvusb::Owns(object)) {
        return qvusb::Wait(object, milliseconds);
    }
    Record("WaitForSingleObject", object, {}, milliseconds);
    const uint64_t now = Now();
    // The clock counts microseconds, so a wait of 250 ms ends at now + 250000. The ull suffix
    // makes the product 64 bits wide: 5000000 ms would already overflow 32 bits.
    const uint64_t deadline = milliseconds == INFINITE ? kNever : now + milliseconds * 1000ull;
    if (object == INVALID_HANDLE_VALUE) {
        if (deadline == kNever) {
            Fault("an endless wait on the current process");
            return WAIT_FAILED;
        }
        AdvanceTo(deadline);
        return WAIT_TIMEOUT;
    }
    if (!FindKind(object, Kind::Event)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // Completes whatever is due already, so that even a wait of zero milliseconds sees its event
    // signalled.
    AdvanceTo(now);
    for (;;) {
        Object* event = FindKind(object, Kind::Event);
        if (event->signalled) {
            if (!event->manualReset) {
                // An auto-reset event lets one wait through and is cleared by it.
                event->signalled = false;
            }
            return WAIT_OBJECT_0;
        }
        // Finds the next moment at which a transfer tied to this event ends. With transfers due at
        // 30 and 80 ms and a deadline at 50, the clock goes to 30 and the event is checked again;
        // if only the one at 80 is left, the loop stops.
        uint64_t next = kNever;
        for (const Transfer& transfer : S().transfers) {
            if (!transfer.done && transfer.overlapped && transfer.overlapped->hEvent == object) {
                next = std::min(next, DueTime(transfer));
            }
        }
        if (next == kNever || next > deadline) {
            break;
        }
        AdvanceTo(next);
    }
    if (deadline == kNever) {
        Fault("an endless wait on an event that nothing will signal");
        return WAIT_FAILED;
    }
    AdvanceTo(deadline);
    if (FindKind(object, Kind::Event)->signalled) {
        return WAIT_OBJECT_0;  // something else due by the deadline signalled it
    }
    // Must follow the move to the deadline: items held back for this wait become due only now.
    // This call still reports a timeout, and their outcome shows when the clock is next advanced,
    // for instance by CancelIo.
    ReleaseAfterWait(object);
    return WAIT_TIMEOUT;
}
