#include "device/DriverInstall.h"

#include "api/LastError.h"
#include "api/ModuleState.h"
#include "device/HardwareId.h"

namespace {

const WCHAR kRebootNotice[] = TEXT("Reboot required.");

// Room for the library's folder and the INF name; a longer folder installs nothing.
constexpr DWORD kInfPathCapacity = 1024;

// The INF lies in the folder of this library. A bare name would be resolved
// against the host's current directory, where anyone who can drop a file of
// that name would get it force-installed as a driver.
BOOL BuildInfPath(LPCWSTR infName, LPWSTR path, DWORD capacity)
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&kRebootNotice), &self)) {
        return FALSE;
    }
    const DWORD length = GetModuleFileNameW(self, path, capacity);
    if (length == 0 || length >= capacity) {
        return FALSE;  // no name, or cut short
    }
    DWORD folder = length;  // keeps the last separator; Windows also accepts '/'
    while (folder > 0 && path[folder - 1] != '\\' && path[folder - 1] != '/') {
        --folder;
    }
    const DWORD nameLength = static_cast<DWORD>(lstrlenW(infName));
    if (folder == 0 || folder + nameLength >= capacity) {
        return FALSE;
    }
    for (DWORD i = 0; i <= nameLength; ++i) {
        path[folder + i] = infName[i];
    }
    return TRUE;
}

// FARPROC is a generic function pointer; the detour through void(*)() keeps
// the compiler from warning about the cast between function types.
template <typename Fn>
Fn FunctionOf(FARPROC address)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(address));
}

// newdev.dll is not one of the system's known DLLs: imported at load, or
// loaded by its bare name, it would be taken from the host program's folder
// first, and a copy planted there would run inside every host, elevated ones
// included. So it is loaded from the system folder only, and only when an
// installation needs it. Once found it is kept (the library frees nothing).
BOOL FindInstaller()
{
    if (g_module.updateDriver) {
        return TRUE;
    }
    const HMODULE newdev =
        LoadLibraryExW(TEXT("newdev.dll"), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!newdev) {
        return FALSE;
    }
    g_module.updateDriver = FunctionOf<UpdateDriverFn>(
        GetProcAddress(newdev, "UpdateDriverForPlugAndPlayDevicesW"));
    return g_module.updateDriver != nullptr;
}

}  // namespace

void LookUpIsWow64Process()
{
    const HMODULE kernel32 = GetModuleHandleW(TEXT("kernel32"));
    g_module.isWow64Process =
        FunctionOf<IsWow64ProcessFn>(GetProcAddress(kernel32, "IsWow64Process"));
}

BOOL IsWow64()
{
    BOOL wow64 = FALSE;
    if (g_module.isWow64Process) {
        g_module.isWow64Process(GetCurrentProcess(), &wow64);
    }
    return wow64;
}

void InstallDeviceDriver()
{
    LPCWSTR infName = IsWow64() ? TEXT("bulknelta64.inf") : TEXT("bulknelta32.inf");
    WCHAR infPath[kInfPathCapacity];
    if (!BuildInfPath(infName, infPath, kInfPathCapacity)) {
        return;
    }
    if (!FindInstaller()) {
        RecordErrorMessage(TEXT("InstallDeviceDriver"));
        return;
    }
    BOOL rebootRequired = FALSE;
    g_module.updateDriver(nullptr, UpdateModeHardwareId, infPath, INSTALLFLAG_FORCE,
                          &rebootRequired);
    if (rebootRequired) {
        g_module.lastErrorMessage = kRebootNotice;
    }
}
