/*
 * Turns the argument list into a CommandLine and builds the help texts. ParseCommandLine first
 * walks the arguments once, setting flags and gathering the words that are not options, and then
 * checks how they combine, since a command may come after the options that belong to it. A refusal
 * comes back as a fresh CommandLine holding just the error text, with ok still false. The two
 * tables near the top drive both the lookup of command words and the options tied to one command.
 * Nothing is printed here: texts and errors are handed back to the caller.
 */
#include "tools/quorvel-update/CommandLine.h"

namespace {

struct CommandWord {
    const char* word;
    Command command;
};
// The words accepted as a command. Command::Version has no row because it is reached through
// --version; a plain "version" is refused as an unknown command.
const CommandWord kCommands[] = {
    {"info", Command::Info},   {"flash", Command::Flash}, {"check", Command::Check},
    {"export", Command::Export}, {"help", Command::Help},
};

// The match is exact and case-sensitive. On failure *command is left as it was.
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

// Starts from a new CommandLine, so flags parsed before the refusal are dropped, json among them.
// A caller that must still honour --json after a refusal has to ask WantsJson.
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
    // True means "this argument was the option", not "the value is good", so the caller must look
    // at *error as well. False leaves *i, *value and *error untouched, which lets the caller try
    // the next name.
    if (argument == name) {
        // Checked before the index moves, so "--sim-state" as the last argument is reported
        // instead of reading past the end.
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
    // Catches "--sim-state=" and an empty following argument alike. For "--sim-state=a" the name
    // has 11 characters, so substr(12) yields "a".
    if (value->empty()) {
        *error = name + " needs a value";
    }
    return true;
}

// The options that belong to one command only.
struct Restricted {
    const char* option;
    // A pointer to member, so one row serves both to set the flag while parsing and to test it
    // afterwards.
    bool CommandLine::*flag;
    Command command;
};
// A new row is enough for a boolean option to be parsed and refused with other commands; its help
// line has to be added to UsageText separately.
const Restricted kRestricted[] = {
    {"--allow-reinstall", &CommandLine::allowReinstall, Command::Flash},
    {"--allow-older", &CommandLine::allowOlder, Command::Flash},
    {"--dry-run", &CommandLine::dryRun, Command::Flash},
    {"--force", &CommandLine::force, Command::Export},
};

// The shared tail pieces of the usage texts. UsageText appends them after an "options:" list, so
// the option pieces keep the same indentation and end in a newline.
const char kCommon[] =
    "  --json            one JSON document on stdout, whatever the outcome (messages stay on stderr)\n"
    "  -q, --quiet       errors only on stderr\n"
    "  -v, --verbose     every library call with its arguments, result and message, on stderr\n"
    "  -h, --help        this text\n";
const char kDevice[] =
    "  --blocking        blocking transfers: QueryNumberOfDevices and ConnectToTheDevice(0)\n"
    "                    instead of the overlapped GetTheDevice\n";
const char kSim[] =
    "  --sim             drive the simulated mouse of the Linux build\n"
    "  --sim-fault NAME  make the simulated mouse misbehave; `--sim-fault list` names the faults\n"
    "  --sim-state FILE  keep the simulated mouse's firmware in FILE between runs\n";
const char kExitStatus[] =
    "\nexit status: 0 success, 1 the operation failed, 2 bad arguments, 3 image refused\n"
    "(bad image, or the same or an older version), 4 written but unverified\n"
    "(--allow-reinstall), 130 interrupted\n";

}  // namespace

// Scans the raw arguments without parsing them, so the answer is available even where
// ParseCommandLine refuses.
bool WantsJson(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        if (argument == "--json") {
            return true;
        }
    }
    return false;
}

// Returns nullptr for Command::None, so the result must not go straight into a std::string unless
// the command is known. The use in ParseCommandLine passes commands from kRestricted, which have
// names.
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

// Options and words may come in any order. The first problem found ends the parse, and ok is set
// just before each successful return.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    bool help = false;
    bool version = false;
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Refers to the element at the current i. TakeValue may move i on to the value, but this
        // still names the option, which the error text below depends on.
        const std::string& argument = arguments[i];
        std::string error;
        bool restricted = false;
        // The flag is only recorded here. In "--force export" the command is not known yet, so
        // whether the option fits is checked after the loop.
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
            // TakeValue has claimed the argument, so an error here is about its value. The hint
            // about the list is added for --sim-fault alone.
            if (!error.empty()) {
                return Refuse(error + (argument.rfind("--sim-fault", 0) == 0 ? " (--sim-fault list names them)" : ""));
            }
            // Naming a fault or a state file implies --sim, so the user need not give both.
            line.sim = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not get here, because the test asks for more than one character; it
            // counts as a word.
            return Refuse("unknown option " + argument);
        } else {
            positional.push_back(argument);
        }
    }
    if (line.quiet && line.verbose) {
        return Refuse("--quiet and --verbose exclude each other");
    }
    // Just the first word is looked up as a command. With no words the command stays None, which
    // the steps below tell apart.
    if (!positional.empty() && !ParseCommand(positional[0], &line.command)) {
        return Refuse("unknown command " + positional[0]);
    }
    // Help comes before the checks on version, word count and restricted options, so "export
    // --dry-run --help" still shows the help for export instead of an error.
    if (help || line.command == Command::Help) {
        // "help flash" and "flash --help" are the same.
        if (line.command == Command::Help) {
            // positional[0] is "help" itself, so two words are the limit.
            if (positional.size() > 2) {
                return Refuse("help takes one command");
            }
            // "help help" is refused along with unknown words. With "help" alone the condition
            // stops at the size test and helpFor keeps its initial value.
            if (positional.size() == 2 && (!ParseCommand(positional[1], &line.helpFor) || line.helpFor == Command::Help)) {
                return Refuse("no command " + positional[1] + " to describe");
            }
        } else {
            // For a bare --help the command is None, which makes UsageText describe the whole
            // tool.
            line.helpFor = line.command;
        }
        line.command = Command::Help;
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
        // "--sim-fault list" is a request in itself and needs no command. The caller therefore has
        // to expect ok together with Command::None.
        if (line.simFault == "list") {
            line.ok = true;
            return line;
        }
        return Refuse("no command given");
    }
    // The command word counts as one, so the others may have one path after it and info none.
    if (positional.size() > 2 || (line.command == Command::Info && positional.size() > 1)) {
        return Refuse("too many arguments for " + positional[0]);
    }
    // For "export --dry-run" the dryRun row names flash, giving "--dry-run belongs to flash, not
    // to export".
    for (const Restricted& option : kRestricted) {
        if (line.*option.flag && line.command != option.command) {
            return Refuse(std::string(option.option) + " belongs to " + CommandName(option.command) + ", not to " +
                          positional[0]);
        }
    }
    // Without a second word path stays empty, which stands for the command's default.
    if (positional.size() == 2) {
        line.path = positional[1];
    }
    line.ok = true;
    return line;
}

// Each case supplies the opening text, ending inside its options list, and the shared pieces are
// appended in a fixed order. The text for None, Help and Version is the same.
std::string UsageText(Command command, bool simulation)
{
    std::string text;
    // Cleared by check and export, which need no mouse. It leaves out the --blocking lines and,
    // even in a simulating build, the --sim lines.
    bool device = true;
    switch (command) {
    case Command::None:
    case Command::Help:
    case Command::Version:
        text = "usage: quorvel-update <command> [options]\n\n"
               "commands:\n"
               "  info            read the mouse's firmware version, whether it takes updates and\n"
               "                  how many mice are in update mode\n"
               "  flash [IMAGE]   write an S-record firmware image to the mouse\n"
               "                  (default: the image embedded in the library)\n"
               "  check [IMAGE]   check an image as flash would, without a mouse\n"
               "  export [FILE]   write the library's embedded image to FILE (default: temp.bin)\n"
               "  help [COMMAND]  this text, or one command's\n\n"
               "`quorvel-update help <command>` or `quorvel-update <command> --help` describes one command;\n"
               "`quorvel-update --version` shows the versions of the tool, the library and its image.\n\n"
               "options:\n";
        break;
    case Command::Info:
        text = "usage: quorvel-update info [options]\n\n"
               "Connects to the mouse in update mode and prints its firmware version, whether it\n"
               "takes firmware writes and how many mice are in update mode (with several, the\n"
               "library opens the first). Changes nothing.\n\n"
               "options:\n";
        break;
    case Command::Flash:
        text = "usage: quorvel-update flash [IMAGE] [options]\n\n"
               "Writes the firmware image IMAGE (an S-record file of at most 1 MiB whose header\n"
               "names its version as \"QVFW <version>\") to the mouse, by default the image embedded\n"
               "in the library. The image is checked before anything is sent; an image of the\n"
               "version the mouse runs, or of an older one, is refused. Succeeds only when every\n"
               "chunk and the update were acknowledged and the mouse then reports the image's\n"
               "version. With several mice in update mode it refuses: connect only the one to\n"
               "update. The first Ctrl-C stops before the next chunk; a second ends at once.\n\n"
               "options:\n"
               "  --dry-run         connect, read the version and ask whether the mouse takes writes,\n"
               "                    with every check of the image; nothing is initialised or written\n"
               "  --allow-reinstall write an image of the version the mouse already runs; the run\n"
               "                    cannot then prove the commit and ends with status 4\n"
               "  --allow-older     write an image older than the mouse's firmware\n";
        break;
    case Command::Check:
        device = false;
        text = "usage: quorvel-update check [IMAGE] [options]\n\n"
               "Checks IMAGE (default: the image embedded in the library) as flash does before it\n"
               "sends anything: its records and their checksums, the version in its header, its\n"
               "size, and prints its CRC-32. Needs no mouse. Exit status 0 for a good image, 3 for\n"
               "a bad one.\n\n"
               "options:\n";
        break;
    case Command::Export:
        device = false;
        text = "usage: quorvel-update export [FILE] [options]\n\n"
               "Writes the image embedded in the library to FILE (default: temp.bin in the\n"
               "current directory) and prints its version and size. Needs no mouse. The file\n"
               "is written beside FILE and then renamed, so a failure leaves an old FILE whole.\n\n"
               "options:\n"
               "  --force           replace FILE if it exists\n";
        break;
    }
    if (device) {
        text += kDevice;
    }
    text += kCommon;
    if (simulation && device) {
        text += kSim;
    }
    text += kExitStatus;
    return text;
}
