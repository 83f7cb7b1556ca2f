#include "include/quorvel.h"
#include "platform/Platform.h"

namespace {

constexpr WORD kImageId = 104;

// The image is a resource of this library's own module, found through its
// own handle: a name lookup would miss it whenever the file is renamed.
void FindImage(LPCVOID* image, DWORD* size)
{
    *image = nullptr;
    *size = 0;
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&kImageId), &self)) {
        return;  // a null module would search the host's executable instead
    }
    const HRSRC resource = FindResourceW(self, MAKEINTRESOURCEW(kImageId), TEXT("S19"));
    if (!resource) {
        return;
    }
    *size = SizeofResource(self, resource);
    *image = LockResource(LoadResource(self, resource));
    if (!*image) {
        *size = 0;
    }
}

}  // namespace

extern "C" int QUORVEL_CALL ExportFile(void)
{
    LPCVOID image = nullptr;
    DWORD size = 0;
    FindImage(&image, &size);

    // No sharing: while the file is open here, every other open of it is refused.
    const HANDLE file = CreateFileW(TEXT("temp.bin"), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    // One write of the whole image from where it lies. A write that fails or
    // falls short is a failed export, not a success.
    BOOL ok = TRUE;
    if (size != 0) {
        DWORD written = 0;
        ok = WriteFile(file, image, size, &written, nullptr) && written == size;
    }
    ok = CloseHandle(file) && ok;
    return ok ? 1 : 0;
}
