#include "programs/quorvel-update/CommandLine.h"

namespace {

struct CommandWord {
    const char* word;
    Command command;
};
const CommandWord kCommands[] = {
    {"info", Command::Info},   {"flash", Command::Flash}, {"check", Command::Check},
    {"export", Command::Export}, {"help", Command::Help},
};

bool ParseCommand(const std::string& word, Command* command)
{
    for (const CommandWord& known : kCommands) {
        if (word == known.word) {
            *command = known.command;
            return true;
        }
    }
    return false;
}

CommandLine Refuse(std::string error)
{
    CommandLine line;
    line.error = std::move(error);
    return line;
}

// An option that takes a value, as "--name VALUE" or "--name=VALUE".
bool TakeValue(const std::vector<std::string>& arguments, size_t* i, const std::string& name,
               std::string* value, std::string* error)
{
    const std::string& argument = arguments[*i];
    if (argument == name) {
        if (*i + 1 == arguments.size()) {
            *error = name + " needs a value";
            return true;
        }
        *value = arguments[++*i];
    } else if (argument.rfind(name + "=", 0) == 0) {
        *value = argument.substr(name.size() + 1);
    } else {
        return false;
    }
    if (value->empty()) {
        *error = name + " needs a value";
    }
    return true;
}

// The options that belong to one command only.
struct Restricted {
    const char* option;
    bool CommandLine::*flag;
    Command command;
};
const Restricted kRestricted[] = {
    {"--allow-reinstall", &CommandLine::allowReinstall, Command::Flash},
    {"--allow-older", &CommandLine::allowOlder, Command::Flash},
    {"--dry-run", &CommandLine::dryRun, Command::Flash},
    {"--force", &CommandLine::force, Command::Export},
};

}  // namespace

bool WantsJson(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        if (argument == "--json") {
            return true;
        }
    }
    return false;
}

const char* CommandName(Command command)
{
    switch (command) {
    case Command::None: return nullptr;
    case Command::Info: return "info";
    case Command::Flash: return "flash";
    case Command::Check: return "check";
    case Command::Export: return "export";
    case Command::Help: return "help";
    case Command::Version: return "version";
    }
    return nullptr;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    bool help = false;
    bool version = false;
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string error;
        bool restricted = false;
        for (const Restricted& option : kRestricted) {
            if (argument == option.option) {
                line.*option.flag = true;
                restricted = true;
            }
        }
        if (restricted) {
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (argument == "--blocking") {
            line.blocking = true;
        } else if (argument == "--json") {
            line.json = true;
        } else if (argument == "--quiet" || argument == "-q") {
            line.quiet = true;
        } else if (argument == "--verbose" || argument == "-v") {
            line.verbose = true;
        } else if (argument == "--sim") {
            line.sim = true;
        } else if (TakeValue(arguments, &i, "--sim-fault", &line.simFault, &error) ||
                   TakeValue(arguments, &i, "--sim-state", &line.simState, &error)) {
            if (!error.empty()) {
                return Refuse(error + (argument.rfind("--sim-fault", 0) == 0 ? " (--sim-fault list names them)" : ""));
            }
            line.sim = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Refuse("unknown option " + argument);
        } else {
            positional.push_back(argument);
        }
    }
    if (line.quiet && line.verbose) {
        return Refuse("--quiet and --verbose exclude each other");
    }
    if (!positional.empty() && !ParseCommand(positional[0], &line.command)) {
        return Refuse("unknown command " + positional[0]);
    }
    if (help || line.command == Command::Help) {
        // "help flash" and "flash --help" are the same.
        if (line.command == Command::Help) {
            if (positional.size() > 2) {
                return Refuse("help takes one command");
            }
            if (positional.size() == 2 && (!ParseCommand(positional[1], &line.helpFor) || line.helpFor == Command::Help)) {
                return Refuse("no command " + positional[1] + " to describe");
            }
        } else {
            line.helpFor = line.command;
        }
        line.command = Command::Help;
        line.ok = true;
        return line;
    }
    // A request whatever the command: the names, and nothing run.
    if (line.simFault == "list") {
        line.command = Command::None;
        line.ok = true;
        return line;
    }
    if (version) {
        if (!positional.empty()) {
            return Refuse("--version takes no command");
        }
        line.command = Command::Version;
        line.ok = true;
        return line;
    }
    if (positional.empty()) {
        return Refuse("no command given");
    }
    if (positional.size() > 2 || (line.command == Command::Info && positional.size() > 1)) {
        return Refuse("too many arguments for " + positional[0]);
    }
    for (const Restricted& option : kRestricted) {
        if (line.*option.flag && line.command != option.command) {
            return Refuse(std::string(option.option) + " belongs to " + CommandName(option.command) + ", not to " +
                          positional[0]);
        }
    }
    if (positional.size() == 2) {
        line.path = positional[1];
    }
    if (line.command == Command::Export && line.path == "-" && line.json) {
        return Refuse("export - writes the image to standard output, where --json puts its document; "
                      "name a FILE or leave out --json");
    }
    line.ok = true;
    return line;
}
