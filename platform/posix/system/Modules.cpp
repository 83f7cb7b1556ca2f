// Modules (kernel32 and the driver installer's), the WOW64 query and module
// resources.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "platform/posix/system/Loader.h"
#include "platform/posix/system/System.h"

using namespace qvposix;

namespace {

// kernel32 is always loaded; its handle here is the address of this marker.
char g_kernel32;
// newdev, the driver installer's module, is the one module that can be
// loaded; its handle is the address of this marker.
char g_newdev;
// This build is a native 64-bit process: never under WOW64 unless a test says so.
bool g_wow64 = false;
bool (*g_moduleCallHook)(const char*, const std::u16string&, DWORD) = nullptr;

HMODULE Kernel32()
{
    return reinterpret_cast<HMODULE>(&g_kernel32);
}

HMODULE Newdev()
{
    return reinterpret_cast<HMODULE>(&g_newdev);
}

bool HookFails(const char* function, const std::u16string& name, DWORD flags)
{
    return g_moduleCallHook && g_moduleCallHook(function, name, flags);
}

// The installer's entry point is the subset's own, which serves it from the
// bus of the process.
FARPROC NewdevEntry(LPCSTR name)
{
    if (HookFails("GetProcAddress", FromUtf8(name), 0)) {
        return nullptr;
    }
    if (std::strcmp(name, "UpdateDriverForPlugAndPlayDevicesW") == 0) {
        return reinterpret_cast<FARPROC>(
            reinterpret_cast<void (*)()>(&UpdateDriverForPlugAndPlayDevicesW));
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

struct Resource {
    HMODULE module;
    std::u16string type;
    WORD id;
    const void* original;
    DWORD originalSize;
    const void* data;
    DWORD size;
    bool present;
    std::vector<unsigned char> replacement;
};

// Registered at load by the modules that carry resources; tests may replace
// or drop them.
std::vector<Resource>& Resources()
{
    static std::vector<Resource> resources;
    return resources;
}

std::map<HMODULE, std::string>& ModulePaths()
{
    static std::map<HMODULE, std::string> paths;
    return paths;
}

HMODULE ModuleOf(const void* address)
{
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fbase) {
        return nullptr;
    }
    const HMODULE module = static_cast<HMODULE>(info.dli_fbase);
    if (!ModulePaths().count(module)) {
        char resolved[PATH_MAX];
        const char* name = info.dli_fname && realpath(info.dli_fname, resolved) ? resolved
                                                                                 : info.dli_fname;
        ModulePaths()[module] = name ? name : "";
    }
    return module;
}

bool IsIntResource(LPCWSTR name)
{
    return reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF;
}

}  // namespace

namespace qvposix {
void ResetResources()
{
    for (Resource& resource : Resources()) {
        resource.present = true;
        resource.data = resource.original;
        resource.size = resource.originalSize;
        resource.replacement.clear();
    }
}
}  // namespace qvposix

void QvRegisterResource(const void* anchor, LPCWSTR type, WORD id, const void* data, DWORD size)
{
    Resources().push_back(Resource{ModuleOf(anchor), type, id, data, size, data, size, true, {}});
}

extern "C" HMODULE WINAPI GetModuleHandleW(LPCWSTR name)
{
    const std::u16string text(name ? name : u"");
    if (EqualsIgnoreCase(text, u"kernel32") || EqualsIgnoreCase(text, u"kernel32.dll")) {
        return Kernel32();
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

extern "C" BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module)
{
    *module = flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS ? ModuleOf(name)
                                                             : GetModuleHandleW(name);
    if (!*module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

// As the system does when the buffer is too small: the name is cut, still
// terminated, and the result is the buffer's size.
extern "C" DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size)
{
    const auto found = ModulePaths().find(module);
    if (found == ModulePaths().end() || size == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    const std::u16string path = FromUtf8(found->second);
    if (path.size() >= size) {
        path.copy(name, size - 1);
        name[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    path.copy(name, path.size());
    name[path.size()] = 0;
    return static_cast<DWORD>(path.size());
}

// Only the installer's module, and only from the system folder. On Windows
// any other search looks in the host program's folder first; here it gets
// nothing, so a library that asked for one fails its installation tests.
extern "C" HMODULE WINAPI LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags)
{
    PlatformCall call;
    const std::u16string text(name ? name : u"");
    if (HookFails("LoadLibraryExW", text, flags)) {
        return nullptr;
    }
    if (file || flags != LOAD_LIBRARY_SEARCH_SYSTEM32) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!EqualsIgnoreCase(text, u"newdev.dll") && !EqualsIgnoreCase(text, u"newdev")) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return Newdev();
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name)
{
    if (module == Newdev()) {
        PlatformCall call;
        return NewdevEntry(name);
    }
    // A test stands for a system without the call (looked up at load, before
    // any test code runs).
    const bool missing = std::getenv("QUORVEL_TEST_NO_ISWOW64") != nullptr;
    if (module == Kernel32() && std::strcmp(name, "IsWow64Process") == 0 && !missing) {
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&IsWow64Process));
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

extern "C" HANDLE WINAPI GetCurrentProcess(void)
{
    return INVALID_HANDLE_VALUE;
}

extern "C" BOOL WINAPI IsWow64Process(HANDLE, PBOOL wow64)
{
    *wow64 = g_wow64 ? TRUE : FALSE;
    return TRUE;
}

extern "C" HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    if (!IsIntResource(name) || IsIntResource(type)) {
        SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
        return nullptr;
    }
    const WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    for (Resource& resource : Resources()) {
        if (resource.present && resource.module == module && resource.id == id &&
            EqualsIgnoreCase(resource.type, type)) {
            return &resource;
        }
    }
    SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return nullptr;
}

extern "C" DWORD WINAPI SizeofResource(HMODULE, HRSRC handle)
{
    const Resource* resource = static_cast<const Resource*>(handle);
    return resource ? resource->size : 0;
}

extern "C" HGLOBAL WINAPI LoadResource(HMODULE, HRSRC handle)
{
    const Resource* resource = static_cast<const Resource*>(handle);
    return resource ? const_cast<void*>(resource->data) : nullptr;
}

extern "C" LPVOID WINAPI LockResource(HGLOBAL data)
{
    return data;
}

// ---- Settings

void qvposix::SetWow64(bool wow64)
{
    g_wow64 = wow64;
}

void qvposix::SetModuleCallHook(bool (*hook)(const char*, const std::u16string&, DWORD))
{
    g_moduleCallHook = hook;
}

void qvposix::ReplaceResource(LPCWSTR type, WORD id, const void* data, DWORD size)
{
    for (Resource& resource : Resources()) {
        if (resource.id == id && EqualsIgnoreCase(resource.type, type)) {
            const auto* bytes = static_cast<const unsigned char*>(data);
            resource.replacement.assign(bytes, bytes + size);
            resource.data = resource.replacement.data();
            resource.size = size;
            resource.present = true;
        }
    }
}

void qvposix::RemoveResource(LPCWSTR type, WORD id)
{
    for (Resource& resource : Resources()) {
        if (resource.id == id && EqualsIgnoreCase(resource.type, type)) {
            resource.present = false;
        }
    }
}

namespace qvposix {
void ResetErrorTexts();           // Errors.cpp
void ResetLocalMemoryCounters();  // LocalMemory.cpp
void ResetDeviceLists();          // DeviceLists.cpp
}  // namespace qvposix

void qvposix::ResetSystemSettings()
{
    ResetErrorTexts();
    ResetLocalMemoryCounters();
    ResetDeviceLists();
    ResetResources();
    g_wow64 = false;
}
