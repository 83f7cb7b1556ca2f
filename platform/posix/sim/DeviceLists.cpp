// The lists of the Setup API over the simulated devices: the paths of the
// interfaces of a class, as they stand when the list is made.
#include <cstring>

#include "platform/posix/sim/SimCore.h"

using namespace qvsim::core;

HDEVINFO qvsim::core::NewList(const GUID& classGuid, DWORD flags)
{
    Object list;
    list.kind = Kind::DeviceList;
    for (const Device& device : S().devices) {
        if (std::memcmp(&device.interfaceClass, &classGuid, sizeof(GUID)) == 0 &&
            (device.present || !(flags & DIGCF_PRESENT))) {
            list.paths.push_back(device.path);
        }
    }
    return NewHandle(list);
}

bool qvsim::core::ListedPaths(HDEVINFO listHandle, std::vector<std::u16string>* paths)
{
    const Object* list = FindKind(listHandle, Kind::DeviceList);
    if (list) {
        *paths = list->paths;
    }
    return list != nullptr;
}

bool qvsim::core::DestroyList(HDEVINFO list)
{
    return FindKind(list, Kind::DeviceList) && S().objects.erase(reinterpret_cast<uintptr_t>(list)) == 1;
}
