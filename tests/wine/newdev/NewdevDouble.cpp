// A test double for the system's newdev.dll, loaded instead of Wine's own
// (WINEDLLOVERRIDES="newdev=n"): Wine's installer succeeds without a restart
// whatever it is given, so it shows nothing. The suite puts it in the prefix's
// system folder, where the library must take it from, and, for one scenario,
// a copy beside the test host, where the library must not.
//
// Each load and each call appends one line to the file QV_NEWDEV_RECORD names:
//   loaded module="C:\windows\system32\newdev.dll"
//   install parent=0x0 hwid="..." inf="..." flags=1 reboot=1
// (module: the file this copy was loaded from; reboot: whether the caller
// passed a place for the restart flag). With QV_NEWDEV_RESTART=1 the double
// asks for a restart; with QV_NEWDEV_FAIL=1 it fails with ERROR_NO_SUCH_DEVINST.
#include <windows.h>
#include <setupapi.h>

#include <string>

namespace {

std::string Utf8Quoted(LPCWSTR text)
{
    if (!text) {
        return "null";
    }
    std::string out = "\"";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    }
    for (const unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void Append(const std::string& line)
{
    wchar_t record[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"QV_NEWDEV_RECORD", record, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    const HANDLE file = CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        CloseHandle(file);
    }
}

bool Flag(LPCWSTR name)
{
    wchar_t value[8] = {};
    return GetEnvironmentVariableW(name, value, 8) > 0 && value[0] == L'1';
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(self, path, MAX_PATH);
        Append("loaded module=" + Utf8Quoted(path) + "\n");
    }
    return TRUE;
}

extern "C" BOOL WINAPI UpdateDriverForPlugAndPlayDevicesW(
    HWND parent, LPCWSTR hardwareId, LPCWSTR infPath, DWORD flags, PBOOL rebootRequired)
{
    char pointer[32];
    wsprintfA(pointer, "0x%lX", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(parent)));
    Append(std::string("install parent=") + pointer + " hwid=" + Utf8Quoted(hardwareId) +
           " inf=" + Utf8Quoted(infPath) + " flags=" + std::to_string(flags) +
           " reboot=" + (rebootRequired ? "1" : "0") + "\n");
    if (Flag(L"QV_NEWDEV_FAIL")) {
        SetLastError(ERROR_NO_SUCH_DEVINST);
        return FALSE;
    }
    if (rebootRequired) {
        *rebootRequired = Flag(L"QV_NEWDEV_RESTART") ? TRUE : FALSE;
    }
    return TRUE;
}
