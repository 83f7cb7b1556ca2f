// Windows files: CreateFileW and friends, with FormatMessage's reasons.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "programs/core/HostFiles.h"
#include "programs/core/ReplaceWithBackup.h"
#include "programs/core/WideText.h"
#include "programs/core/WindowsTargets.h"

// Takes an errno value. Codes from GetLastError are a different numbering and go through
// SystemErrorText instead.
std::string ErrnoText(int error)
{
    return std::strerror(error);
}

// Reads a file, or what a pipe delivers until its writer closes, into memory. `ok` is set only
// when the end was reached within `limit`; every other way out leaves `bytes` empty.
FileRead ReadFileBounded(const std::string& path, size_t limit)
{
    FileRead read;
    const std::wstring wide = WideFromUtf8(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // CreateFileW refuses a directory with "Access is denied", which says less.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        read.isDirectory = true;
        read.error = "is a directory";
        return read;
    }
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        read.error = SystemErrorText(GetLastError());
        return read;
    }
    LARGE_INTEGER size;
    // Only a disk file has a size to ask for beforehand. This just saves reading a file that is
    // too large; the loop below enforces the limit by itself, also for pipes and for a file that
    // grows meanwhile.
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
        static_cast<uint64_t>(size.QuadPart) > limit) {
        read.tooLarge = true;
        CloseHandle(file);
        return read;
    }
    // One byte more than allowed tells "exactly full" from "too large": with a limit of 4, a
    // 4-byte file fills 4 of 5 bytes and passes, while a longer one fills all 5 and is refused.
    read.bytes.resize(limit + 1);
    size_t filled = 0;
    while (filled < read.bytes.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(read.bytes.size() - filled);
        if (!ReadFile(file, read.bytes.data() + filled, want, &n, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) {  // a pipe's writer closed: its end
                break;
            }
            read.error = SystemErrorText(error);
            read.bytes.clear();
            CloseHandle(file);
            return read;
        }
        // A successful read of no bytes is the end of the file.
        if (n == 0) {
            break;
        }
        filled += n;
    }
    CloseHandle(file);
    read.tooLarge = filled > limit;
    // An input that is too large gives no bytes at all, so a caller cannot take the first part for
    // the whole.
    read.bytes.resize(read.tooLarge ? 0 : filled);
    read.bytes.shrink_to_fit();
    read.ok = !read.tooLarge;
    return read;
}

namespace {

// A reparse point that stands for another name (ReparseTagIsALink). "Reparse
// Point Tags": FindFirstFileW gives the tag in dwReserved0 when
// dwFileAttributes has FILE_ATTRIBUTE_REPARSE_POINT; a tag that cannot be had
// counts as a link. The path names one file: GetFileAttributesW took it, and
// it refuses wildcards.
bool ReparsePointIsALink(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return true;
    }
    FindClose(search);
    return !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || found.dwReserved0 == 0 ||
           ReparseTagIsALink(found.dwReserved0);
}

// The path looked at without following a reparse point: free (a missing
// folder is for the write to tell), or a regular file on a disk (then
// *existing has its identity and attributes and *exists is set).
FileWrite Inspect(const std::wstring& path, bool replace, BY_HANDLE_FILE_INFORMATION* existing, bool* exists)
{
    FileWrite result;
    *exists = false;
    if (NamesAWindowsDevice(path)) {
        result.notAFile = "a device";
        return result;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        result.ok = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        result.error = result.ok ? "" : SystemErrorText(error);
        return result;
    }
    // Only a link is refused: a synced folder's files (OneDrive's) are
    // reparse points that keep their own data.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && ReparsePointIsALink(path)) {
        result.notAFile = attributes & FILE_ATTRIBUTE_DIRECTORY ? "a junction or a symbolic link" : "a symbolic link";
        return result;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        result.notAFile = "a directory";
        return result;
    }
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        result.error = SystemErrorText(GetLastError());
        return result;
    }
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    const bool known = disk && GetFileInformationByHandle(file, existing);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!disk) {
        result.notAFile = "a device";
        return result;
    }
    if (!known) {
        result.error = SystemErrorText(error);
        return result;
    }
    *exists = true;
    result.alreadyExists = !replace;
    result.ok = replace;
    return result;
}

// Compares which file it is, not what it holds: volume and file index stay the same when a file is
// rewritten in place, and differ when another file has taken its name.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// The path from the root; the path as it was where it cannot be had.
std::wstring FullPath(const std::wstring& path)
{
    // The first call returns the size with the terminating null, the second the length without it:
    // 9 and then 8 for "C:\a.bin". A length not below the size means that the path no longer
    // fitted.
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = size ? GetFullPathNameW(path.c_str(), size, full.data(), nullptr) : 0;
    if (length == 0 || length >= size) {
        return path;
    }
    full.resize(length);
    return full;
}

uint32_t LastErrorUnless(BOOL done)
{
    return done ? 0 : GetLastError();
}

// Full paths: Wine's ReplaceFileW refuses relative ones (ERROR_DIRECTORY).
const ReplaceCalls kSystemReplaceCalls = {
    [](const std::string& replaced, const std::string& replacement, const std::string& backup) {
        return LastErrorUnless(ReplaceFileW(FullPath(WideFromUtf8(replaced)).c_str(),
                                            FullPath(WideFromUtf8(replacement)).c_str(),
                                            FullPath(WideFromUtf8(backup)).c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                                            nullptr, nullptr));
    },
    [](const std::string& from, const std::string& to) {
        return LastErrorUnless(
            MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(), MOVEFILE_WRITE_THROUGH));
    },
    [](const std::string& path) { return LastErrorUnless(DeleteFileW(WideFromUtf8(path).c_str())); },
    [](const std::string& path) {
        if (GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
            return true;
        }
        const DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    },
    [](uint32_t error) { return SystemErrorText(error); },
};

// ReplaceFileW keeps the replaced file's security and streams; the
// attributes a person sets are put back where it did not keep them.
ReplaceOutcome Replace(const std::string& path, const std::string& temporary, const std::string& backup,
                       DWORD attributes)
{
    const ReplaceOutcome outcome = ReplaceWithBackup(path, temporary, backup, kSystemReplaceCalls);
    if (outcome.error) {
        return outcome;
    }
    const std::wstring wide = WideFromUtf8(path);
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD now = GetFileAttributesW(wide.c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & kKept) != (attributes & kKept)) {
        // FILE_ATTRIBUTE_NORMAL counts only alone.
        const DWORD wanted = (now & ~(kKept | FILE_ATTRIBUTE_NORMAL)) | (attributes & kKept);
        SetFileAttributesW(wide.c_str(), wanted ? wanted : FILE_ATTRIBUTE_NORMAL);
    }
    return outcome;
}

}  // namespace

// Writes nothing, and its answer holds only for the moment it is given; WriteFileAtomically
// therefore looks again itself.
FileWrite CheckWriteTarget(const std::string& path, bool replace)
{
    BY_HANDLE_FILE_INFORMATION existing;
    bool exists = false;
    return Inspect(WideFromUtf8(path), replace, &existing, &exists);
}

FileWrite WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, bool replace)
{
    const std::wstring wide = WideFromUtf8(path);
    BY_HANDLE_FILE_INFORMATION existing;
    bool exists = false;
    FileWrite result = Inspect(wide, replace, &existing, &exists);
    if (!result.ok) {
        return result;
    }
    result.ok = false;
    std::random_device random;
    std::wstring temporary;
    std::string tag;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        tag = std::to_string(random());
        temporary = WideFromUtf8(path + ".tmp-" + tag);
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (error && error != ERROR_FILE_EXISTS) {
            break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        result.error = "cannot create a file beside it: " + SystemErrorText(error);
        return result;
    }
    size_t done = 0;
    while (done < bytes.size() && !error) {
        DWORD n = 0;
        if (!WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr)) {
            error = GetLastError();
        }
        done += n;
    }
    if (!error && !FlushFileBuffers(file)) {
        error = GetLastError();
    }
    CloseHandle(file);
    if (!error && exists) {
        // What was looked at before the write is what is replaced: a link
        // or a device put there meanwhile is left alone.
        BY_HANDLE_FILE_INFORMATION now;
        bool still = false;
        if (!Inspect(wide, true, &now, &still).ok || !still || !SameFile(now, existing)) {
            DeleteFileW(temporary.c_str());
            result.error = "it changed while the image was written, and was left as it is";
            return result;
        }
        // The backup's name is the temporary's, told apart.
        const ReplaceOutcome replaced =
            Replace(path, Utf8FromWide(temporary), path + ".old-" + tag, existing.dwFileAttributes);
        result.ok = replaced.error == 0;
        result.error = replaced.text;
        return result;
    }
    if (!error && !MoveFileExW(temporary.c_str(), wide.c_str(), MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
    }
    if (error) {
        DeleteFileW(temporary.c_str());
    }
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return NameTakenMeanwhile(path, replace);
    }
    if (error) {
        result.error = SystemErrorText(error);
        return result;
    }
    result.ok = true;
    return result;
}

FileWrite WriteStreamBytes(std::FILE* stream, const std::vector<uint8_t>& bytes)
{
    FileWrite result;
    // The text mode would write every line end as CR LF.
    std::fflush(stream);
    const int fd = _fileno(stream);
    // Returns the mode to go back to, or -1 when it could not be changed; then there is nothing to
    // restore.
    const int mode = _setmode(fd, _O_BINARY);
    // Cleared so that the reason reported below cannot be left over from an earlier call.
    errno = 0;
    // The flush is part of the write: fwrite may only fill the buffer, and a full disk shows up
    // here. It must also happen before the old mode returns, or the buffered bytes would be
    // translated after all.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() && std::fflush(stream) == 0;
    const int error = errno;
    if (mode != -1) {
        _setmode(fd, mode);
    }
    if (!written) {
        result.error = error ? ErrnoText(error) : "write error";
        return result;
    }
    result.ok = true;
    return result;
}
