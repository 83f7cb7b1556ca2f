// Windows files: CreateFileW and friends, with FormatMessage's reasons.
#include <windows.h>

#include <cstring>
#include <random>

#include "programs/core/HostFiles.h"
#include "programs/core/WideText.h"

std::string ErrnoText(int error)
{
    return std::strerror(error);
}

bool PathExists(const std::string& path)
{
    return GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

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
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
        static_cast<uint64_t>(size.QuadPart) > limit) {
        read.tooLarge = true;
        CloseHandle(file);
        return read;
    }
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
        if (n == 0) {
            break;
        }
        filled += n;
    }
    CloseHandle(file);
    read.tooLarge = filled > limit;
    read.bytes.resize(read.tooLarge ? 0 : filled);
    read.bytes.shrink_to_fit();
    read.ok = !read.tooLarge;
    return read;
}

FileWrite WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, bool replace)
{
    FileWrite result;
    std::random_device random;
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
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
    if (!error && !MoveFileExW(temporary.c_str(), WideFromUtf8(path).c_str(),
                               MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0))) {
        error = GetLastError();
    }
    if (error) {
        DeleteFileW(temporary.c_str());
        result.alreadyExists = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
        result.error = SystemErrorText(error);
        return result;
    }
    result.ok = true;
    return result;
}
