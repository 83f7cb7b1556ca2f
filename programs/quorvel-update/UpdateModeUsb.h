// Linux: the devices on USB with the mouse's update-mode IDs, as libusb
// lists them now, in a context of the tool's own (the library's is out of
// its reach).
#pragma once

#include <libusb.h>

#include <vector>

class UpdateModeUsbDevices {
public:
    UpdateModeUsbDevices();
    ~UpdateModeUsbDevices();
    UpdateModeUsbDevices(const UpdateModeUsbDevices&) = delete;
    UpdateModeUsbDevices& operator=(const UpdateModeUsbDevices&) = delete;

    // None when libusb cannot list the bus (no usbfs).
    const std::vector<libusb_device*>& Devices() const { return devices_; }

private:
    libusb_context* context_ = nullptr;
    libusb_device** list_ = nullptr;
    ssize_t listed_ = -1;
    std::vector<libusb_device*> devices_;
};
