// Linux: what to tell a user whose mouse on USB was not reached. The
// library's open fails the same way for a mouse this user may not open and
// for one another program holds, and records no message for either, so the
// tool asks libusb itself which it was.
#include <libusb.h>

#include <cstdlib>

#include "generated/quorvel_config.h"
#include "programs/quorvel-update/Host.h"
#include "programs/quorvel-update/UdevRule.h"
#include "programs/quorvel-update/UsbAdvice.h"

namespace {

// The attached mice of the update-mode ID, opened and claimed as the library
// would (without detaching a kernel driver), and let go at once.
UsbAccess ProbeUsbAccess()
{
    const unsigned vendor = static_cast<unsigned>(std::strtoul(QUORVEL_UPDATE_MODE_VID, nullptr, 16));
    const unsigned product = static_cast<unsigned>(std::strtoul(QUORVEL_UPDATE_MODE_PID, nullptr, 16));
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0) {
        return UsbAccess::Unknown;
    }
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(context, &devices);
    UsbAccess access = UsbAccess::Unknown;
    for (ssize_t i = 0; i < count && access != UsbAccess::Busy; ++i) {
        libusb_device_descriptor descriptor = {};
        if (libusb_get_device_descriptor(devices[i], &descriptor) != 0 || descriptor.idVendor != vendor ||
            descriptor.idProduct != product) {
            continue;
        }
        libusb_device_handle* handle = nullptr;
        const int opened = libusb_open(devices[i], &handle);
        if (opened == LIBUSB_ERROR_ACCESS) {
            access = UsbAccess::Denied;
            continue;
        }
        if (opened != 0) {
            continue;
        }
        // A kernel driver the library would have detached is not another program.
        if (libusb_kernel_driver_active(handle, 0) != 1) {
            const int claimed = libusb_claim_interface(handle, 0);
            if (claimed == LIBUSB_ERROR_BUSY) {
                access = UsbAccess::Busy;
            } else if (claimed == 0) {
                libusb_release_interface(handle, 0);
            }
        }
        libusb_close(handle);
    }
    if (count >= 0) {
        libusb_free_device_list(devices, 1);
    }
    libusb_exit(context);
    return access;
}

}  // namespace

std::string NoMouseAdvice(bool)
{
    return UsbAdviceFor(ProbeUsbAccess(), UdevRuleAdvice(FindUdevRule(ProgramDirectory())));
}

std::string UsbAdviceFor(UsbAccess access, const std::string& rule)
{
    switch (access) {
    case UsbAccess::Busy:
        return "another program holds the mouse (its USB interface is in use): close the program that has it "
               "open, such as another updater, and run the command again";
    case UsbAccess::Denied:
        return "the mouse is plugged in, but this user may not open it: " + rule + "; or run as root";
    case UsbAccess::Unknown:
        break;
    }
    return "no mouse in update mode could be opened on USB: put it into update mode and check that it is "
           "plugged in (lsusb -d " QUORVEL_UPDATE_MODE_VID ":" QUORVEL_UPDATE_MODE_PID "); if it is listed, this "
           "user may not open it: " + rule + "; or run as root; --sim runs the command against the simulated mouse";
}
