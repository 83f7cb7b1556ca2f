/*
 * Adds the mouse's identity to the JSON, with null for a bus number of 0, which means unknown.
 */
#include "programs/quorvel-update/MouseIdentity.h"

void AddMouseIdentity(JsonLine* json, const MouseIdentity& identity)
{
    json->AddOrNull("devicePath", identity.devicePath);
    identity.usbBus > 0 ? json->Add("usbBus", static_cast<int64_t>(identity.usbBus)) : json->AddNull("usbBus");
    json->AddOrNull("usbPortPath", identity.usbPortPath);
}
