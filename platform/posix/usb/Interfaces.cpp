// The lists of the Setup API over the attached USB devices: the bulk
// interface class lists every device of the update-mode ID, in the order of
// bus and port path.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/usb/Usb.h"
#include "platform/posix/usb/UsbCore.h"
#include "quorvel_config.h"

namespace qvusb::core {

namespace {

const GUID kBulkInterfaceClass = {
    0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};

const uint16_t kVendor = static_cast<uint16_t>(std::strtoul(QUORVEL_UPDATE_MODE_VID, nullptr, 16));
const uint16_t kProduct = static_cast<uint16_t>(std::strtoul(QUORVEL_UPDATE_MODE_PID, nullptr, 16));

struct Listed {
    int bus;
    std::vector<uint8_t> ports;
    libusb_device* device;
};

std::string PortPath(const std::vector<uint8_t>& ports)
{
    std::string text;
    for (uint8_t port : ports) {
        text += (text.empty() ? "" : ".") + std::to_string(port);
    }
    return text;
}

}  // namespace

std::u16string Lower(const std::u16string& text)
{
    std::u16string lower = text;
    for (char16_t& c : lower) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return lower;
}

std::vector<std::u16string> ListInterfaces(std::vector<libusb_device*>* devices)
{
    std::vector<std::u16string> paths;
    libusb_context* context = Context();
    libusb_device** all = nullptr;
    const ssize_t count = context ? libusb_get_device_list(context, &all) : 0;
    std::vector<Listed> listed;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor;
        if (libusb_get_device_descriptor(all[i], &descriptor) != 0 ||
            descriptor.idVendor != kVendor || descriptor.idProduct != kProduct) {
            continue;
        }
        uint8_t ports[8];
        const int depth = libusb_get_port_numbers(all[i], ports, sizeof ports);
        listed.push_back(Listed{libusb_get_bus_number(all[i]),
                                std::vector<uint8_t>(ports, ports + std::max(depth, 0)), all[i]});
    }
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return a.bus != b.bus ? a.bus < b.bus : a.ports < b.ports;
    });
    for (const Listed& entry : listed) {
        paths.push_back(InterfacePath(entry.bus, PortPath(entry.ports)));
        if (devices) {
            devices->push_back(libusb_ref_device(entry.device));
        }
    }
    if (all) {
        libusb_free_device_list(all, 1);
    }
    return paths;
}

}  // namespace qvusb::core

using namespace qvusb::core;

std::u16string qvusb::InterfacePath(int bus, const std::string& portPath)
{
    char text[96];
    std::snprintf(text, sizeof text, "\\\\?\\usb#vid_%04x&pid_%04x#%d-%s#", kVendor, kProduct, bus,
                  portPath.c_str());
    return qvposix::FromUtf8(text) + u"{00873fdf-61a8-11d1-aa5e-00c04fb1728b}";
}

HDEVINFO qvusb::NewList(const GUID& classGuid, DWORD)
{
    auto list = std::make_unique<Object>();
    list->kind = Kind::DeviceList;
    // Attached devices only: a device that is gone has no interface here.
    if (std::memcmp(&classGuid, &kBulkInterfaceClass, sizeof(GUID)) == 0) {
        list->paths = ListInterfaces();
    }
    std::lock_guard<std::mutex> lock(S().mutex);
    return NewHandle(std::move(list));
}

bool qvusb::ListedPaths(HDEVINFO listHandle, std::vector<std::u16string>* paths)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    const Object* list = Find(listHandle, Kind::DeviceList);
    if (list) {
        *paths = list->paths;
    }
    return list != nullptr;
}

bool qvusb::DestroyList(HDEVINFO listHandle)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    return Find(listHandle, Kind::DeviceList) && S().objects.erase(reinterpret_cast<uintptr_t>(listHandle)) == 1;
}
