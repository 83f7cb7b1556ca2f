#pragma once

#include "platform/Platform.h"

// Load-time lookup of the system's IsWow64Process.
void LookUpIsWow64Process();

// Non-zero when this 32-bit library runs under WOW64.
BOOL IsWow64();

// Installs the bulk driver for the update-mode hardware ID; leaves the reboot
// notice as the last-error message when the installer asks for a restart.
// Without the system's installer (newdev.dll not loaded from the system
// folder, or its entry point missing) nothing is installed and the failure is
// recorded under "InstallDeviceDriver".
void InstallDeviceDriver();
