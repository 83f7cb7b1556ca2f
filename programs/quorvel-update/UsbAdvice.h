// Linux: the advice for a mouse on USB that the library could not reach.
#pragma once

#include <string>

// What kept the mouse, as libusb tells it: nothing known (no mouse listed,
// say), no permission to open it, or another program holding its interface.
enum class UsbAccess { Unknown, Denied, Busy };

// The advice for each, with `rule` saying how to install the udev rule.
std::string UsbAdviceFor(UsbAccess access, const std::string& rule);
