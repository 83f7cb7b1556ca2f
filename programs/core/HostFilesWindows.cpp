// Windows files: CreateFileW and friends, with FormatMessage's reasons.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "programs/core/HostFiles.h"
#include "programs/core/WideText.h"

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

bool StartsWith(const std::wstring& text, const wchar_t* start)
{
    return text.compare(0, std::wcslen(start), start) == 0;
}

// The device namespace, and the names that are a device in every folder and
// with any extension (nul.s19, C:\out\con), whatever the case.
bool NamesADevice(const std::wstring& path)
{
    if (StartsWith(path, L"\\\\.\\") || StartsWith(path, L"//./") || StartsWith(path, L"\\\\?\\GLOBALROOT")) {
        return true;
    }
    // The colon counts as a separator too, so that "C:nul" gives "nul". A path that ends in a
    // separator gives an empty name, which matches no device.
    const size_t slash = path.find_last_of(L"\\/:");
    std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    // Cut at the first dot, not the last: "con.tar.gz" is "con". The spaces before the dot go
    // next, so "nul .txt" ends up as "NUL".
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ') {
        name.pop_back();
    }
    for (wchar_t& c : name) {
        c = c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c;
    }
    if (name == L"CON" || name == L"PRN" || name == L"AUX" || name == L"NUL" || name == L"CONIN$" ||
        name == L"CONOUT$") {
        return true;
    }
    // Exactly four characters: COM1 to COM9 are devices, while COM10 is an ordinary name.
    return name.size() == 4 && (StartsWith(name, L"COM") || StartsWith(name, L"LPT")) && name[3] >= L'1' &&
           name[3] <= L'9';
}

// The path looked at without following a reparse point: free (a missing
// folder is for the write to tell), or a regular file on a disk (then
// *existing has its identity and attributes and *exists is set).
FileWrite Inspect(const std::wstring& path, bool replace, BY_HANDLE_FILE_INFORMATION* existing, bool* exists)
{
    FileWrite result;
    *exists = false;
    if (NamesADevice(path)) {
        result.notAFile = "a device";
        return result;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Nothing there is a good answer: `ok` with *exists still false, which later selects the
        // plain move instead of the replacement.
        result.ok = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        result.error = result.ok ? "" : SystemErrorText(error);
        return result;
    }
    // Must come before the directory test: a junction carries both attributes and would otherwise
    // be reported as a plain directory.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        result.notAFile = attributes & FILE_ATTRIBUTE_DIRECTORY ? "a junction or a symbolic link" : "a symbolic link";
        return result;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        result.notAFile = "a directory";
        return result;
    }
    // Asks for the attributes only and shares everything, so that a program holding the file open
    // does not get in the way. Should a link have taken the name since the test above, the link
    // itself is opened, not its target.
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        result.error = SystemErrorText(GetLastError());
        return result;
    }
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    const bool known = disk && GetFileInformationByHandle(file, existing);
    // Taken before CloseHandle, which may set another error. It means something only when the
    // query failed.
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
    // An existing regular file is a refusal without `replace` and a go-ahead with it; *existing is
    // filled in both cases.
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

// ReplaceFileW keeps the replaced file's security and streams; the
// attributes a person sets are put back where it did not keep them. Full
// paths: Wine's ReplaceFileW refuses relative ones (ERROR_DIRECTORY).
DWORD Replace(const std::wstring& path, const std::wstring& temporary, DWORD attributes)
{
    // Returns 0 or a Windows error code. No backup name is given, so the old content is not kept,
    // and trouble merging attributes or access lists does not fail the replacement.
    if (!ReplaceFileW(FullPath(path).c_str(), FullPath(temporary).c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                      nullptr, nullptr)) {
        const DWORD error = GetLastError();
        // The replaced file is gone and the new one kept its own name.
        if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
            !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
            return error;
        }
    }
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD now = GetFileAttributesW(path.c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & kKept) != (attributes & kKept)) {
        // FILE_ATTRIBUTE_NORMAL counts only alone.
        const DWORD wanted = (now & ~(kKept | FILE_ATTRIBUTE_NORMAL)) | (attributes & kKept);
        SetFileAttributesW(path.c_str(), wanted ? wanted : FILE_ATTRIBUTE_NORMAL);
    }
    return 0;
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

// Writes everything to a temporary file in the target's folder and gives it the target's name only
// once it is complete. A failure while writing leaves the old file as it was.
FileWrite WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, bool replace)
{
    const std::wstring wide = WideFromUtf8(path);
    BY_HANDLE_FILE_INFORMATION existing;
    bool exists = false;
    FileWrite result = Inspect(wide, replace, &existing, &exists);
    if (!result.ok) {
        return result;
    }
    // Inspect's `ok` meant only that the path may be written. From here on it has to be earned, so
    // that each early return reports a failure.
    result.ok = false;
    std::random_device random;
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    // CREATE_NEW never opens an existing file, so a name already in use leads to another random
    // number, up to 16 times. Any other error would come back with every name and ends the loop.
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = WideFromUtf8(path + ".tmp-" + std::to_string(random()));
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
    // WriteFile may take less than it was given, so the rest is offered again. Empty `bytes` skip
    // the loop and give an empty file.
    while (done < bytes.size() && !error) {
        DWORD n = 0;
        if (!WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr)) {
            error = GetLastError();
        }
        done += n;
    }
    // The content has to be on the disk before the rename, or a power cut could leave the final
    // name on an incomplete file.
    if (!error && !FlushFileBuffers(file)) {
        error = GetLastError();
    }
    // The file was opened without sharing: while this handle is open it can be neither renamed nor
    // deleted by name.
    CloseHandle(file);
    if (!error && exists) {
        // What was looked at before the write is what is replaced: a link
        // or a device put there meanwhile is left alone.
        BY_HANDLE_FILE_INFORMATION now;
        bool still = false;
        // `exists` together with an `ok` from Inspect means that `replace` was set, hence true
        // here.
        if (!Inspect(wide, true, &now, &still).ok || !still || !SameFile(now, existing)) {
            DeleteFileW(temporary.c_str());
            result.error = "it changed while the image was written, and was left as it is";
            return result;
        }
        error = Replace(wide, temporary, existing.dwFileAttributes);
    } else if (!error && !MoveFileExW(temporary.c_str(), wide.c_str(), MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
    }
    if (error) {
        DeleteFileW(temporary.c_str());
    }
    // The move is made without MOVEFILE_REPLACE_EXISTING, so it fails if a file took the free name
    // during the write, and that file is kept.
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
