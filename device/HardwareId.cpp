#include "device/HardwareId.h"

#include "quorvel_config.h"

const WCHAR UpdateModeHardwareId[] =
    TEXT("USB\\VID_") QUORVEL_UPDATE_MODE_VID TEXT("&PID_") QUORVEL_UPDATE_MODE_PID;

namespace {

constexpr DWORD kBusPrefix = 4;  // "USB\" ahead of "VID_vvvv&PID_pppp"
constexpr DWORD kIdLength = 17;  // "VID_vvvv&PID_pppp"
// An interface path of a USB device starts so, in any case.
constexpr WCHAR kUsbPathPrefix[] = TEXT("\\\\?\\usb#");
constexpr DWORD kPathPrefix = 8;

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
    // the field after the USB enumerator. Another enumerator (hid#, a
    // function of the same device under another driver) is not the bulk
    // interface, and later fields (a serial number) are the device's own text
    // and prove nothing.
    if (length < kPathPrefix) {
        return FALSE;
    }
    for (DWORD i = 0; i < kPathPrefix; ++i) {
        if (Lower(path[i]) != kUsbPathPrefix[i]) {
            return FALSE;
        }
    }
    return IdAt(path, kPathPrefix, length);
}
