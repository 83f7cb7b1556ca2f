// The updater's arguments.
#pragma once

#include <string>
#include <vector>

enum class Command { None, Info, Flash, Check, Export, Help, Version };

struct CommandLine {
    bool ok = false;
    std::string error;  // when !ok
    Command command = Command::None;
    Command helpFor = Command::None;  // Command::Help: the command asked about
    bool blocking = false;
    bool json = false;
    bool quiet = false;
    bool verbose = false;
    bool allowReinstall = false;  // flash
    bool allowOlder = false;      // flash
    bool dryRun = false;          // flash
    bool force = false;           // export
    bool sim = false;             // --sim, or implied by --sim-fault and --sim-state
    std::string simFault;  // empty: the mouse behaves; "list" names the faults
    std::string simState;  // a file that keeps the simulated mouse's firmware between runs
    std::string path;      // flash, check: IMAGE; export: FILE; empty for the default
};

// The arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Whether the arguments ask for one JSON document, even when they are bad.
bool WantsJson(const std::vector<std::string>& arguments);

// "flash" for Command::Flash; null for Command::None.
const char* CommandName(Command command);

// The usage of one command, or of the whole tool for Command::None.
// simulation: whether this build drives a simulated mouse (--sim and its options).
std::string UsageText(Command command, bool simulation);

// From the help's table of options, so that what is refused is what the help
// says: whether `option` (its long name, "--sim-fault") applies to `command`,
// where Command::Version stands for --version and Command::None for
// --sim-fault list given alone.
bool OptionApplies(const std::string& option, Command command);
// The commands that `option` applies to, as a refusal names them: "info and flash".
std::string OptionCommands(const std::string& option);
