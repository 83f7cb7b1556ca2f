// The Setup API over the simulated devices: lists of the present interfaces
// of a class, their enumeration and their detail (the device path).
#include <cstring>

#include "platform/posix/sim/SimCore.h"

using namespace qvsim::core;

namespace {

// A GUID's fields fill its 16 bytes without padding, so comparing raw bytes decides equality.
bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// The system's record of an interface carries its position in the list.
const Device* InterfaceOf(const Object& list, const SP_DEVICE_INTERFACE_DATA* data)
{
    // Positions count from 1, so a zeroed record never passes for the first interface. In a list
    // of two, 1 selects interfaces[0] and 3 gives null. The record holds nothing but the position,
    // so it is meaningful only with the list that filled it.
    const ULONG_PTR position = data->Reserved;
    if (position == 0 || position > list.interfaces.size()) {
        return nullptr;
    }
    return FindDevice(list.interfaces[position - 1]);
}

}  // namespace

// Takes a snapshot of the matching device ids and returns a handle to it. No match is not a
// failure: the caller gets an empty list, and enumerating index 0 then ends with
// ERROR_NO_MORE_ITEMS.
HDEVINFO qvsim::core::GetClassDevs(const GUID* classGuid, PCWSTR enumerator, DWORD flags)
{
    Record("SetupDiGetClassDevsW", nullptr, enumerator ? enumerator : u"", flags);
    if (PlannedFailure(qvsim::Api::SetupDiGetClassDevsW)) {
        return INVALID_HANDLE_VALUE;
    }
    if (!classGuid || !(flags & DIGCF_DEVICEINTERFACE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    Object list;
    list.kind = Kind::DeviceList;
    for (const Device& device : S().devices) {
        // Without DIGCF_PRESENT, devices that are not present are listed too.
        if (SameGuid(device.interfaceClass, *classGuid) &&
            (device.present || !(flags & DIGCF_PRESENT))) {
            list.interfaces.push_back(device.id);
        }
    }
    return NewHandle(list);
}

BOOL qvsim::core::EnumInterfaces(HDEVINFO listHandle, const GUID* classGuid, DWORD index,
                                 PSP_DEVICE_INTERFACE_DATA data)
{
    Record("SetupDiEnumDeviceInterfaces", listHandle, {}, index, data ? data->cbSize : 0);
    const Object* list = FindKind(listHandle, Kind::DeviceList);
    if (!list) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // Consulted after the argument checks, so a malformed call reports its own error instead of
    // the planned one.
    if (PlannedFailure(qvsim::Api::SetupDiEnumDeviceInterfaces)) {
        return FALSE;
    }
    if (index >= list->interfaces.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->InterfaceClassGuid = *classGuid;
    data->Flags = SPINT_ACTIVE;
    // One-based, as InterfaceOf expects: index 0 is stored as 1.
    data->Reserved = index + 1;
    return TRUE;
}

// Without a buffer: the required size and ERROR_INSUFFICIENT_BUFFER. With
// one: its size field must be that of the record's fixed head in this build.
BOOL qvsim::core::InterfaceDetail(HDEVINFO listHandle, PSP_DEVICE_INTERFACE_DATA data,
                                  PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                  DWORD* requiredSize)
{
    Record("SetupDiGetDeviceInterfaceDetailW", listHandle, {}, detailSize,
           detail ? detail->cbSize : 0);
    const Object* list = FindKind(listHandle, Kind::DeviceList);
    if (!list) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A null record leaves the device null, and the test below then stops before it reads cbSize.
    const Device* device = data ? InterfaceOf(*list, data) : nullptr;
    if (!device || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Counts the terminator: with DevicePath at offset 4 and 2-byte characters, a path of 10
    // characters needs 4 + 11 * 2 = 26 bytes.
    const DWORD required = static_cast<DWORD>(
        offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
        (device->path.size() + 1) * sizeof(WCHAR));
    if (!detail) {
        if (detailSize != 0) {
            SetLastError(ERROR_INVALID_USER_BUFFER);
            return FALSE;
        }
        // With detailSizeUnreported set, the caller gets the usual error but its size variable
        // stays untouched.
        if (requiredSize && !S().detailSizeUnreported) {
            *requiredSize = required;
        }
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (PlannedFailure(qvsim::Api::SetupDiGetDeviceInterfaceDetailW)) {
        return FALSE;
    }
    // Written before the size check, so a caller whose buffer is too small still learns the size
    // to allocate.
    if (requiredSize) {
        *requiredSize = required;
    }
    if (detailSize < required) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // copy() adds no terminator, so the next line writes it into the extra character counted in
    // the required size.
    device->path.copy(detail->DevicePath, device->path.size());
    detail->DevicePath[device->path.size()] = 0;
    return TRUE;
}

// Accepts device lists only; a handle of another kind is refused and stays open.
BOOL qvsim::core::DestroyList(HDEVINFO list)
{
    Record("SetupDiDestroyDeviceInfoList", list);
    if (!FindKind(list, Kind::DeviceList)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    S().objects.erase(reinterpret_cast<uintptr_t>(list));
    return TRUE;
}
