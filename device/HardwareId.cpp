#include "device/HardwareId.h"

#include "quorvel_config.h"

const WCHAR UpdateModeHardwareId[] =
    TEXT("USB\\VID_") QUORVEL_UPDATE_MODE_VID TEXT("&PID_") QUORVEL_UPDATE_MODE_PID;

namespace {

constexpr DWORD kBusPrefix = 4;  // "USB\" ahead of "VID_vvvv&PID_pppp"
constexpr DWORD kIdLength = 17;  // "VID_vvvv&PID_pppp"

WCHAR Lower(WCHAR c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<WCHAR>(c - 'A' + 'a') : c;
}

BOOL IdAt(LPCWSTR path, DWORD at, DWORD length)
{
    if (length - at < kIdLength) {
        return FALSE;
    }
    for (DWORD i = 0; i < kIdLength; ++i) {
        if (Lower(path[at + i]) != Lower(UpdateModeHardwareId[kBusPrefix + i])) {
            return FALSE;
        }
    }
    const DWORD after = at + kIdLength;
    return after == length || path[after] == '#' || path[after] == '&';
}

}  // namespace

BOOL PathNamesUpdateModeDevice(LPCWSTR path, DWORD length)
{
    // "\\?\usb#vid_vvvv&pid_pppp[&mi_nn]#instance#{class}": the device ID is
    // the field after the enumerator. Later fields (a serial number) are the
    // device's own text and prove nothing.
    for (DWORD at = 0; at < length; ++at) {
        if (path[at] == '#') {
            return IdAt(path, at + 1, length);
        }
    }
    return FALSE;
}
