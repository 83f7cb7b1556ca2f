// Linux: what to tell a user whose mouse on USB was not reached. The
// library's open fails the same way for a mouse this user may not open and
// for one another program holds, and records no message for either, so the
// tool asks libusb itself which it was.
#include "programs/quorvel-update/UsbAdvice.h"

#include <pwd.h>
#include <unistd.h>

#include "generated/quorvel_config.h"
#include "programs/quorvel-update/Host.h"
#include "programs/quorvel-update/UdevRule.h"
#include "programs/quorvel-update/UpdateModeUsb.h"

namespace {

// The attached mice of the update-mode ID, opened and claimed as the library
// would (without detaching a kernel driver), and let go at once.
UsbAccess ProbeUsbAccess()
{
    const UpdateModeUsbDevices mice;
    if (mice.Devices().empty()) {
        return UsbAccess::NotAttached;
    }
    UsbAccess access = UsbAccess::Unknown;
    for (libusb_device* device : mice.Devices()) {
        libusb_device_handle* handle = nullptr;
        const int opened = libusb_open(device, &handle);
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
            if (claimed == 0) {
                libusb_release_interface(handle, 0);
            }
            if (claimed == LIBUSB_ERROR_BUSY) {
                libusb_close(handle);
                return UsbAccess::Busy;
            }
        }
        libusb_close(handle);
    }
    return access;
}

std::string LoginName()
{
    const passwd* entry = getpwuid(geteuid());
    return entry && entry->pw_name ? entry->pw_name : "";
}

}  // namespace

std::string NoMouseAdvice(bool plugInSaid)
{
    UsbAdviceContext context;
    context.rule = FindUdevRule(ProgramDirectory());
    context.root = geteuid() == 0;
    context.withoutSeat = LoggedInWithoutASeat();
    context.user = LoginName();
    context.plugInSaid = plugInSaid;
    return UsbAdviceFor(ProbeUsbAccess(), context);
}

std::string UsbAdviceFor(UsbAccess access, const UsbAdviceContext& context)
{
    switch (access) {
    case UsbAccess::NotAttached:
        if (context.plugInSaid) {
            return {};
        }
        return "no mouse in update mode is attached on USB: plug it in, in update mode, and run the command again; "
               "'lsusb -d " QUORVEL_UPDATE_MODE_VID ":" QUORVEL_UPDATE_MODE_PID "' shows whether it is attached; "
               "--sim runs the command against the simulated mouse";
    case UsbAccess::Busy:
        return "another program holds the mouse (its USB interface is in use): close the program that has it "
               "open, such as another updater, and run the command again";
    case UsbAccess::Denied:
        // Root is refused by no file mode: what refused it is no rule's to mend.
        if (context.root) {
            return "the mouse is plugged in, but its device node could not be opened, even as root: a container or "
                   "sandbox must be given the USB device nodes (/dev/bus/usb)";
        }
        return "the mouse is plugged in, but this user may not open it: " +
               (context.withoutSeat ? UdevGroupRuleAdvice(context.user) : UdevRuleAdvice(context.rule)) +
               "; or run the command as root";
    case UsbAccess::Unknown:
        break;
    }
    return "a mouse in update mode is attached on USB, but the library could not open it: plug it in again, in "
           "update mode, and run the command again";
}
