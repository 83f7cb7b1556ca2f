// Linux: the advice for a mouse on USB that the library could not reach.
#pragma once

#include <string>

// What kept the mouse, as libusb tells it: none with the update-mode IDs
// attached, no permission to open one, another program holding its
// interface, or nothing the tool could find.
enum class UsbAccess { NotAttached, Denied, Busy, Unknown };

// Who is asking, and what the command has said already.
struct UsbAdviceContext {
    std::string rule;         // the udev rule as FindUdevRule found it, or empty
    bool root = false;        // the process may open any device node
    bool withoutSeat = false; // LoggedInWithoutASeat()
    std::string user;         // the user's login name
    bool plugInSaid = false;  // the command said already to plug the mouse in, in update mode
};

// The advice for each; empty when there is nothing to add.
std::string UsbAdviceFor(UsbAccess access, const UsbAdviceContext& context);
