// What the library finds on this platform: on Windows the real mouse, on
// Linux the simulated mouse of the platform layer.
#pragma once

#include <string>

// Where an option is not given, the simulation takes its setting from the
// environment, as the library would (QUORVEL_SIM_FAULT, QUORVEL_SIM_STATE,
// QUORVEL_SIM_CLOCK).
struct HostSetup {
    bool sim = false;       // --sim (implied by the two below)
    std::string simFault;   // a name of --sim-fault, empty for none
    std::string simState;   // --sim-state FILE, empty for none
    bool realClock = true;  // false: the simulation's virtual clock, for tests
};

struct HostPrepared {
    bool ok = false;
    bool badArguments = false;  // with !ok: the setup asks for what this build cannot do
    bool simulated = false;     // the library talks to the simulated mouse
    std::string error;
};

// Whether this build can drive a simulated mouse (and takes --sim and its options).
bool HostSimulates();
// What in the environment the library would not take (a QUORVEL_BUS that
// names no bus), checked before info and flash, which reach the mouse;
// empty when nothing.
std::string EnvironmentProblem();
HostPrepared PrepareHost(const HostSetup& setup);
// The names --sim-fault takes, one line of a table for each with what it
// does, not broken: the writer fits them to the width.
std::string SimFaultList();
// A line for a user whose mouse was not reached (not asked of a simulated
// one), or empty. plugInSaid: the command said already to plug the mouse in,
// in update mode, which the advice then does not repeat.
std::string NoMouseAdvice(bool plugInSaid);
