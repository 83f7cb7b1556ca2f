/*
 * Lists the USB bus once, at construction, and keeps the devices whose vendor and product IDs
 * match. The kept pointers belong to list_, so they are valid only while this object lives, unless
 * the caller takes a reference.
 */
#include "programs/quorvel-update/UpdateModeUsb.h"

#include <cstdlib>

#include "generated/quorvel_config.h"

UpdateModeUsbDevices::UpdateModeUsbDevices()
{
    const unsigned vendor = static_cast<unsigned>(std::strtoul(QUORVEL_UPDATE_MODE_VID, nullptr, 16));
    const unsigned product = static_cast<unsigned>(std::strtoul(QUORVEL_UPDATE_MODE_PID, nullptr, 16));
    if (libusb_init(&context_) != 0) {
        context_ = nullptr;
        return;
    }
    listed_ = libusb_get_device_list(context_, &list_);
    for (ssize_t i = 0; i < listed_; ++i) {
        libusb_device_descriptor descriptor = {};
        if (libusb_get_device_descriptor(list_[i], &descriptor) == 0 && descriptor.idVendor == vendor &&
            descriptor.idProduct == product) {
            devices_.push_back(list_[i]);
        }
    }
}

UpdateModeUsbDevices::~UpdateModeUsbDevices()
{
    // The list goes before its context; the 1 also drops its references to the devices.
    if (listed_ >= 0) {
        libusb_free_device_list(list_, 1);
    }
    if (context_) {
        libusb_exit(context_);
    }
}
