// Windows: Quorvel.dll from the folder of the updater (or of the update
// library a host loaded), never from the search path, where a planted DLL of
// that name would be taken; and no other DLL from that folder either.
#include <windows.h>

#include <string>

#include "programs/core/QuorvelApi.h"
#include "programs/core/WideText.h"

namespace {

// The folder of the module this code is linked into: the program's, or the
// update library's when a host loaded that (GetModuleHandleExW: with
// GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS the name is an address in the module).
std::wstring DllPath()
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&DllPath), &self);
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return L"Quorvel.dll";
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return path.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + L"Quorvel.dll";
}

// FARPROC to the function's own type; the detour through void(*)() keeps
// the compiler from warning about the cast between function types.
template <typename Function>
Function FunctionOf(FARPROC address)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

template <typename Function>
bool Resolve(HMODULE module, const char* name, Function* function, LibraryLoad* load)
{
    *function = FunctionOf<Function>(GetProcAddress(module, name));
    if (!*function && load->defect == LoadDefect::None) {
        load->defect = LoadDefect::NoExport;
        load->missing = name;
    }
    return *function != nullptr;
}

// The version functions of version.dll, which is not one of the system's
// known DLLs: imported, it would be taken from the program's folder first
// ("Dynamic-link library search order"), and a copy planted beside the
// program would run in it before main(). So it is loaded when needed, by its
// full path in the system folder: a load by name is answered from the
// loaded-module list before any folder is searched, whichever folder that
// module came from. LOAD_LIBRARY_SEARCH_SYSTEM32 keeps its own dependencies
// there too (Windows 8 and later, Windows 7 with KB2533623; without them the
// load fails with error 87 and the version is unknown). Freed after each use.
struct VersionFunctions {
    HMODULE module = nullptr;
    decltype(&::GetFileVersionInfoSizeW) GetFileVersionInfoSizeW = nullptr;
    decltype(&::GetFileVersionInfoW) GetFileVersionInfoW = nullptr;
    decltype(&::VerQueryValueW) VerQueryValueW = nullptr;
};

VersionFunctions LoadVersionFunctions()
{
    VersionFunctions version;
    std::wstring path(MAX_PATH, L'\0');
    const UINT length = GetSystemDirectoryW(path.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return version;
    }
    path.resize(length);
    path += L"\\version.dll";
    version.module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (version.module) {
        version.GetFileVersionInfoSizeW = FunctionOf<decltype(version.GetFileVersionInfoSizeW)>(
            GetProcAddress(version.module, "GetFileVersionInfoSizeW"));
        version.GetFileVersionInfoW = FunctionOf<decltype(version.GetFileVersionInfoW)>(
            GetProcAddress(version.module, "GetFileVersionInfoW"));
        version.VerQueryValueW =
            FunctionOf<decltype(version.VerQueryValueW)>(GetProcAddress(version.module, "VerQueryValueW"));
    }
    return version;
}

std::string FileVersion(const VersionFunctions& version, const std::wstring& path)
{
    if (!version.GetFileVersionInfoSizeW || !version.GetFileVersionInfoW || !version.VerQueryValueW) {
        return {};
    }
    DWORD handle = 0;
    const DWORD size = version.GetFileVersionInfoSizeW(path.c_str(), &handle);
    std::string data(size, '\0');
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!size || !version.GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
        !version.VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof *fixed) {
        return {};
    }
    std::string text = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                       std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                       std::to_string(HIWORD(fixed->dwFileVersionLS));
    if (LOWORD(fixed->dwFileVersionLS)) {
        text += "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
    }
    return text;
}

}  // namespace

void KeepDllSearchInSystemFolder()
{
    // From here on a DLL loaded by name is looked for in the system folder
    // alone, not even in the program's own (SetDefaultDllDirectories). Looked
    // up, not imported: Windows 7 has the function only with KB2533623, and
    // an import it lacks would keep the program from starting.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const auto setDefault = FunctionOf<SetDefaultDllDirectoriesFn>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "SetDefaultDllDirectories"));
    if (setDefault) {
        setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
}

bool LoadQuorvelApi(QuorvelApi* api, LibraryLoad* load)
{
    *load = LibraryLoad();
    load->path = Utf8FromWide(DllPath());
    // By its full path, and its own imports from its folder and the system
    // folder only (LoadLibraryExW, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR: the
    // path must be fully qualified; the flags need Windows 8, or Windows 7
    // with KB2533623).
    const HMODULE module = LoadLibraryExW(DllPath().c_str(), nullptr,
                                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) {
        const DWORD code = GetLastError();
        load->defect = LoadDefect::CannotLoad;
        load->systemText = SystemErrorText(code);
        return false;
    }
    bool ok = true;
    ok &= Resolve(module, "ConnectToTheDevice", &api->ConnectToTheDevice, load);
    ok &= Resolve(module, "ExportFile", &api->ExportFile, load);
    ok &= Resolve(module, "GetFirmwareVersion", &api->GetFirmwareVersion, load);
    ok &= Resolve(module, "GetLastErrorMessage", &api->GetLastErrorMessage, load);
    ok &= Resolve(module, "GetTheDevice", &api->GetTheDevice, load);
    ok &= Resolve(module, "InitWriteFirmware", &api->InitWriteFirmware, load);
    ok &= Resolve(module, "IsWriteable", &api->IsWriteable, load);
    ok &= Resolve(module, "QueryNumberOfDevices", &api->QueryNumberOfDevices, load);
    ok &= Resolve(module, "ReadFirmware", &api->ReadFirmware, load);
    ok &= Resolve(module, "SendInitFWCommand", &api->SendInitFWCommand, load);
    ok &= Resolve(module, "UpdateFirmware", &api->UpdateFirmware, load);
    ok &= Resolve(module, "WriteFirmware", &api->WriteFirmware, load);
    return ok;
}

std::string LibraryVersion()
{
    const VersionFunctions version = LoadVersionFunctions();
    std::string text = FileVersion(version, DllPath());
    if (version.module) {
        FreeLibrary(version.module);
    }
    return text;
}
