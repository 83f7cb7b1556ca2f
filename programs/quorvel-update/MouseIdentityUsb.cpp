// Linux: the mouse on USB by its place, which stays while it is plugged into
// the same port (its device address changes at every plug).
#include "programs/quorvel-update/MouseIdentity.h"
#include "programs/quorvel-update/UpdateModeUsb.h"

MouseIdentity IdentifyMouse(bool simulated)
{
    MouseIdentity identity;
    if (simulated) {
        return identity;
    }
    const UpdateModeUsbDevices mice;
    if (mice.Devices().size() != 1) {
        return identity;
    }
    libusb_device* mouse = mice.Devices().front();
    // USB 3 allows seven tiers below the root hub.
    uint8_t ports[7];
    const int depth = libusb_get_port_numbers(mouse, ports, sizeof ports);
    if (depth <= 0) {
        return identity;
    }
    identity.usbBus = libusb_get_bus_number(mouse);
    for (int i = 0; i < depth; ++i) {
        identity.usbPortPath += (i ? "." : "") + std::to_string(ports[i]);
    }
    return identity;
}
