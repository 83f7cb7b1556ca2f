// What tells the mouse of a run from another, for the logs the JSON document
// makes, as far as the platform tells it beyond the exports (which name no
// device): on Windows its device interface path, on Linux its USB bus and
// port path. Unknown with no mouse or several, and for the simulated mouse,
// which is on no bus.
#pragma once

#include <string>

#include "programs/core/JsonLine.h"

struct MouseIdentity {
    std::string devicePath;   // Windows: the bulk driver's interface path
    int usbBus = 0;           // Linux: the bus number; 0 when unknown
    std::string usbPortPath;  // Linux: the ports from the root hub, "4.2"
};

// The one mouse in update mode attached now, found as the library finds it;
// nothing when the run drives the simulated mouse.
MouseIdentity IdentifyMouse(bool simulated);

// "devicePath", "usbBus", "usbPortPath": each null where it is unknown or
// belongs to the other platform.
void AddMouseIdentity(JsonLine* json, const MouseIdentity& identity);
