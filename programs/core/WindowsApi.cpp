// Windows: Quorvel.dll from the updater's own folder, never from the search
// path, where a planted DLL of that name would be taken.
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

template <typename Function>
bool Resolve(HMODULE module, const char* name, Function* function, std::string* error)
{
    // FARPROC to the export's own type; the detour through void(*)() keeps
    // the compiler from warning about the cast between function types.
    *function = reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    if (!*function && error->empty()) {
        *error = std::string("Quorvel.dll has no export ") + name;
    }
    return *function != nullptr;
}

}  // namespace

bool LoadQuorvelApi(QuorvelApi* api, std::string* error)
{
    // By its full path, and its own imports from its folder and the system
    // folder only (LoadLibraryExW, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR: the
    // path must be fully qualified; the flags need Windows 8, or Windows 7
    // with KB2533623).
    const HMODULE module = LoadLibraryExW(DllPath().c_str(), nullptr,
                                          LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) {
        const DWORD code = GetLastError();
        *error = "cannot load " + Utf8FromWide(DllPath()) + ": " + SystemErrorText(code);
        return false;
    }
    error->clear();
    bool ok = true;
    ok &= Resolve(module, "ConnectToTheDevice", &api->ConnectToTheDevice, error);
    ok &= Resolve(module, "ExportFile", &api->ExportFile, error);
    ok &= Resolve(module, "GetFirmwareVersion", &api->GetFirmwareVersion, error);
    ok &= Resolve(module, "GetLastErrorMessage", &api->GetLastErrorMessage, error);
    ok &= Resolve(module, "GetTheDevice", &api->GetTheDevice, error);
    ok &= Resolve(module, "InitWriteFirmware", &api->InitWriteFirmware, error);
    ok &= Resolve(module, "IsWriteable", &api->IsWriteable, error);
    ok &= Resolve(module, "QueryNumberOfDevices", &api->QueryNumberOfDevices, error);
    ok &= Resolve(module, "ReadFirmware", &api->ReadFirmware, error);
    ok &= Resolve(module, "SendInitFWCommand", &api->SendInitFWCommand, error);
    ok &= Resolve(module, "UpdateFirmware", &api->UpdateFirmware, error);
    ok &= Resolve(module, "WriteFirmware", &api->WriteFirmware, error);
    return ok;
}

std::string LibraryVersion()
{
    const std::wstring path = DllPath();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    std::string data(size, '\0');
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!size || !GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof *fixed) {
        return {};
    }
    std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                          std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                          std::to_string(HIWORD(fixed->dwFileVersionLS));
    if (LOWORD(fixed->dwFileVersionLS)) {
        version += "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
    }
    return version;
}
