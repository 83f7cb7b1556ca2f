// A test double for the system's version.dll, as a copy of it planted in a
// program's folder would be: the suite puts it beside quorvel-update.exe and
// quorvel-updater.exe, which must never load it (they load version.dll from
// the system folder only, and look for DLLs there alone).
//
// Each load and each call appends one line to the file QV_VERSION_RECORD
// names (backslashes doubled):
//   loaded module="Z:\\...\\app\\version.dll"
//   called function=GetFileVersionInfoSizeW caller="Z:\\...\\app\\quorvel-update.exe"
// (caller: the module the call returns to). Its functions find no version
// information, so a program that took it shows no version either.
#include <windows.h>

namespace {

void Append(const char* line, int size)
{
    char record[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA("QV_VERSION_RECORD", record, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    const HANDLE file = CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
        CloseHandle(file);
    }
}

// The file of the module that holds `address`, its backslashes doubled.
void ModulePath(const void* address, char (&path)[2 * MAX_PATH])
{
    HMODULE module = nullptr;
    char file[MAX_PATH] = {};
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &module)) {
        GetModuleFileNameA(module, file, MAX_PATH);
    }
    char* out = path;
    for (const char* in = file; *in; ++in) {
        if (*in == '\\') {
            *out++ = '\\';
        }
        *out++ = *in;
    }
    *out = '\0';
}

void RecordLoad(HINSTANCE self)
{
    char path[2 * MAX_PATH];
    ModulePath(reinterpret_cast<const void*>(self), path);
    char line[2 * MAX_PATH + 32];
    Append(line, wsprintfA(line, "loaded module=\"%s\"\n", path));
}

void RecordCall(const char* function, const void* returnAddress)
{
    char caller[2 * MAX_PATH];
    ModulePath(returnAddress, caller);
    char line[2 * MAX_PATH + 64];
    Append(line, wsprintfA(line, "called function=%s caller=\"%s\"\n", function, caller));
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        RecordLoad(self);
    }
    return TRUE;
}

extern "C" DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR, LPDWORD handle)
{
    RecordCall("GetFileVersionInfoSizeW", __builtin_return_address(0));
    if (handle) {
        *handle = 0;
    }
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
}

extern "C" BOOL WINAPI GetFileVersionInfoW(LPCWSTR, DWORD, DWORD, LPVOID)
{
    RecordCall("GetFileVersionInfoW", __builtin_return_address(0));
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
}

extern "C" BOOL WINAPI VerQueryValueW(LPCVOID, LPCWSTR, LPVOID*, PUINT length)
{
    RecordCall("VerQueryValueW", __builtin_return_address(0));
    if (length) {
        *length = 0;
    }
    return FALSE;
}
