/*
 * Turns the argument list into one CommandLine that either has ok set or carries an error. A
 * single pass sorts the arguments into flags, options with a value, help and version requests, and
 * positional words. Combinations are judged only after it, since an option may stand before its
 * command. Help is settled first, then a lone request for the fault names, then --version, then
 * the commands proper. Outside help, the long names gathered in the pass are finally held against
 * the help's table of options.
 */
#include "programs/quorvel-update/CommandLine.h"

namespace {

struct CommandWord {
    const char* word;
    Command command;
};
// None and Version have no word here: they are reached through options, so "version" typed as a
// command is unknown.
const CommandWord kCommands[] = {
    {"info", Command::Info},   {"flash", Command::Flash}, {"check", Command::Check},
    {"export", Command::Export}, {"help", Command::Help},
};

// Leaves *command as it was when the word is unknown.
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

// Starts from a fresh CommandLine, so ok is false and the flags read so far are dropped, json
// among them. A caller that must still answer in JSON asks WantsJson.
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
    // True means that the argument was this option, even when its value is missing; the caller
    // tells the two apart by *error. In the two-word form *i moves on to the value, which is taken
    // even if it starts with a dash.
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
    // Catches "--name=" as well as an empty argument after the name.
    if (value->empty()) {
        *error = name + " needs a value";
    }
    return true;
}

// The options without a value, and what each sets.
struct Flag {
    const char* shortName;  // or null
    const char* name;
    // A pointer to member lets one loop set whichever field the table names.
    bool CommandLine::*flag;
};
const Flag kFlags[] = {
    {nullptr, "--blocking", &CommandLine::blocking},
    {nullptr, "--json", &CommandLine::json},
    {"-q", "--quiet", &CommandLine::quiet},
    {"-v", "--verbose", &CommandLine::verbose},
    {nullptr, "--allow-reinstall", &CommandLine::allowReinstall},
    {nullptr, "--allow-older", &CommandLine::allowOlder},
    {nullptr, "--dry-run", &CommandLine::dryRun},
    {nullptr, "--force", &CommandLine::force},
    {nullptr, "--sim", &CommandLine::sim},
};

// How a refusal names what an option was given with: a command by its name,
// a request that runs none by its option.
std::string TargetName(Command command)
{
    // CommandName gives null for None, which must not be joined to a string.
    switch (command) {
    case Command::None: return "--sim-fault list";
    case Command::Version: return "--version";
    default: return CommandName(command);
    }
}

// The first option given that does not apply to `command`, refused.
CommandLine RefuseStrayOption(const std::vector<std::string>& given, Command command, CommandLine line)
{
    for (const std::string& option : given) {
        if (!OptionApplies(option, command)) {
            return Refuse(option + " belongs to " + OptionCommands(option) + ", not to " + TargetName(command));
        }
    }
    // Apart from the help branch, this is the only place that sets ok.
    line.ok = true;
    return line;
}

}  // namespace

// Looks at the raw arguments, so the answer holds even where parsing stops before it reaches
// --json.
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
    std::vector<std::string> given;  // the options, by their long names
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string error;
        const Flag* flag = nullptr;
        for (const Flag& known : kFlags) {
            // The null test comes first because comparing a std::string with a null pointer is
            // undefined.
            if (argument == known.name || (known.shortName && argument == known.shortName)) {
                flag = &known;
            }
        }
        if (flag) {
            line.*flag->flag = true;
            // The long name is kept even for "-q", as OptionApplies looks options up by it.
            given.push_back(flag->name);
#ifdef _WIN32
        // What a Windows user types first for a program's usage.
        } else if (argument == "--help" || argument == "-h" || argument == "/?") {
#else
        } else if (argument == "--help" || argument == "-h") {
#endif
            help = true;
        } else if (argument == "--version") {
            version = true;
        } else if (TakeValue(arguments, &i, "--sim-fault", &line.simFault, &error) ||
                   TakeValue(arguments, &i, "--sim-state", &line.simState, &error)) {
            // The reference still names the option although TakeValue may have moved i on to the
            // value. The prefix test covers both "--sim-fault list" and "--sim-fault=list".
            const bool fault = argument.rfind("--sim-fault", 0) == 0;
            if (!error.empty()) {
                return Refuse(error + (fault ? " (--sim-fault list names them)" : ""));
            }
            line.sim = true;
            given.push_back(fault ? "--sim-fault" : "--sim-state");
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Refuse("unknown option " + argument);
        } else {
            // A lone "-" gets here thanks to the length test above, and export takes it as its
            // path.
            positional.push_back(argument);
        }
    }
    if (line.quiet && line.verbose) {
        return Refuse("--quiet and --verbose exclude each other");
    }
    // Runs before help is looked at, so "bogus --help" is refused as an unknown command.
    if (!positional.empty() && !ParseCommand(positional[0], &line.command)) {
        return Refuse("unknown command " + positional[0]);
    }
    // Answered before stray options are looked for: "info --help --force" shows the help for info
    // and does not complain about --force.
    if (help || line.command == Command::Help) {
        // "help flash" and "flash --help" are the same.
        if (line.command == Command::Help) {
            if (positional.size() > 2) {
                return Refuse("help takes one command");
            }
            // With "help" alone helpFor stays None, which asks for the usage of the whole tool.
            if (positional.size() == 2 && (!ParseCommand(positional[1], &line.helpFor) || line.helpFor == Command::Help)) {
                return Refuse("no command " + positional[1] + " to describe");
            }
        } else {
            // Without a command word this is None too, so a bare --help gives the general usage.
            line.helpFor = line.command;
        }
        line.command = Command::Help;
        line.ok = true;
        return line;
    }
    // Alone, a request of its own: the names, and nothing run.
    if (line.simFault == "list" && positional.empty() && !version) {
        line.command = Command::None;
        return RefuseStrayOption(given, Command::None, line);
    }
    if (version) {
        if (!positional.empty()) {
            return Refuse("--version takes no command");
        }
        line.command = Command::Version;
        return RefuseStrayOption(given, Command::Version, line);
    }
    if (positional.empty()) {
        return Refuse("no command given");
    }
    // The command word counts as one: "flash a.bin" has two and passes, "flash a.bin b.bin" has
    // three and does not. The info command takes no path at all.
    if (positional.size() > 2 || (line.command == Command::Info && positional.size() > 1)) {
        return Refuse("too many arguments for " + positional[0]);
    }
    if (positional.size() == 2) {
        line.path = positional[1];
    }
    if (line.command == Command::Export && line.path == "-" && line.json) {
        return Refuse("export - writes the image to standard output, where --json puts its document; "
                      "name a FILE or leave out --json");
    }
    // A refusal replaces the whole line, so ok has to be tested before the fault list is looked
    // at.
    line = RefuseStrayOption(given, line.command, line);
    // With a command that takes faults, the list is asked for instead of it.
    if (line.ok && line.simFault == "list") {
        line.command = Command::None;
    }
    return line;
}
