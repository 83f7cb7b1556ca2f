// The updater's arguments.
#pragma once

#include <string>
#include <vector>

enum class Command { None, Info, Flash, Export };

struct CommandLine {
    bool ok = false;
    std::string error;  // when !ok
    Command command = Command::None;
    bool help = false;
    bool blocking = false;
    bool json = false;
    std::string simFault;  // empty: the mouse behaves
    std::string path;      // flash: IMAGE, export: FILE; empty for the default
};

// The arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage of one command, or of the whole tool for Command::None.
// simulation: whether this build drives a simulated mouse (--sim-fault).
std::string UsageText(Command command, bool simulation);
