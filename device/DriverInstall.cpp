#include "device/DriverInstall.h"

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

}  // namespace

void LookUpIsWow64Process()
{
    const HMODULE kernel32 = GetModuleHandleW(TEXT("kernel32"));
    // FARPROC is a generic function pointer; the detour through void(*)() keeps
    // the compiler from warning about the cast between function types.
    g_module.isWow64Process = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "IsWow64Process")));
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
    BOOL rebootRequired = FALSE;
    UpdateDriverForPlugAndPlayDevicesW(nullptr, UpdateModeHardwareId, infPath, INSTALLFLAG_FORCE,
                                       &rebootRequired);
    if (rebootRequired) {
        g_module.lastErrorMessage = kRebootNotice;
    }
}
