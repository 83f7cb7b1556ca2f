// What the library finds on this platform: on Windows the real mouse, on
// Linux the simulated mouse of the platform layer.
#pragma once

#include <string>

struct HostSetup {
    std::string simFault;   // a name of --sim-fault, empty for none
    bool realClock = true;  // false: the simulation's virtual clock, for tests
};

// Whether this build drives a simulated mouse (and takes --sim-fault).
bool HostSimulates();
bool PrepareHost(const HostSetup& setup, std::string* error);
// The names --sim-fault takes, one per line with what each does.
std::string SimFaultList();
