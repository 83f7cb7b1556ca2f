#include "tools/quorvel-update/CommandLine.h"

namespace {

bool ParseCommand(const std::string& word, Command* command)
{
    if (word == "info") {
        *command = Command::Info;
    } else if (word == "flash") {
        *command = Command::Flash;
    } else if (word == "export") {
        *command = Command::Export;
    } else {
        return false;
    }
    return true;
}

CommandLine Refuse(std::string error)
{
    CommandLine line;
    line.error = std::move(error);
    return line;
}

const char kOptions[] =
    "  --blocking        blocking transfers: QueryNumberOfDevices and ConnectToTheDevice(0)\n"
    "                    instead of the overlapped GetTheDevice\n"
    "  --json            one machine-readable result line on stdout (messages stay on stderr)\n";
const char kSimOptions[] =
    "  --sim-fault NAME  make the simulated mouse misbehave; `--sim-fault list` names the faults\n";
const char kHelp[] = "  --help            this text\n";
const char kExitStatus[] =
    "\nexit status: 0 success, 1 the operation failed, 2 bad arguments, 3 image refused\n";

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--blocking") {
            line.blocking = true;
        } else if (argument == "--json") {
            line.json = true;
        } else if (argument == "--sim-fault" || argument.rfind("--sim-fault=", 0) == 0) {
            const bool joined = argument.size() > 11;
            if (!joined && i + 1 == arguments.size()) {
                return Refuse("--sim-fault needs a fault name (--sim-fault list names them)");
            }
            line.simFault = joined ? argument.substr(12) : arguments[++i];
            if (line.simFault.empty()) {
                return Refuse("--sim-fault needs a fault name (--sim-fault list names them)");
            }
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Refuse("unknown option " + argument);
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.empty()) {
        if (line.help || line.simFault == "list") {
            line.ok = true;
            return line;
        }
        return Refuse("no command given");
    }
    if (!ParseCommand(positional[0], &line.command)) {
        return Refuse("unknown command " + positional[0]);
    }
    if (positional.size() > 2 || (line.command == Command::Info && positional.size() > 1)) {
        return Refuse("too many arguments for " + positional[0]);
    }
    if (positional.size() == 2) {
        line.path = positional[1];
    }
    line.ok = true;
    return line;
}

std::string UsageText(Command command, bool simulation)
{
    std::string text;
    switch (command) {
    case Command::None:
        text = "usage: quorvel-update <command> [options]\n\n"
               "commands:\n"
               "  info            read the mouse's firmware version and whether it takes updates\n"
               "  flash [IMAGE]   write an S-record firmware image to the mouse\n"
               "                  (default: the image embedded in the library)\n"
               "  export [FILE]   write the library's embedded image to FILE (default: temp.bin)\n\n"
               "`quorvel-update <command> --help` describes one command.\n\n"
               "options:\n";
        break;
    case Command::Info:
        text = "usage: quorvel-update info [options]\n\n"
               "Connects to the mouse in update mode and prints its firmware version and\n"
               "whether it takes firmware writes. Changes nothing.\n\n"
               "options:\n";
        break;
    case Command::Flash:
        text = "usage: quorvel-update flash [IMAGE] [options]\n\n"
               "Writes the firmware image IMAGE (an S-record file whose header names its\n"
               "version as \"QVFW <version>\") to the mouse, by default the image embedded in\n"
               "the library. The image is checked before anything is sent. Succeeds only when\n"
               "every chunk and the update were acknowledged and the mouse then reports the\n"
               "image's version.\n\n"
               "options:\n";
        break;
    case Command::Export:
        text = "usage: quorvel-update export [FILE] [options]\n\n"
               "Writes the image embedded in the library to FILE (default: temp.bin in the\n"
               "current directory) and prints its version and size. Needs no mouse.\n\n"
               "options:\n";
        text += "  --json            one machine-readable result line on stdout\n";
        text += kHelp;
        text += kExitStatus;
        return text;
    }
    text += kOptions;
    if (simulation) {
        text += kSimOptions;
    }
    text += kHelp;
    text += kExitStatus;
    return text;
}
