// The text of --help and `help COMMAND`: one table of the options, each
// with the commands it belongs to, set in lines that fit 80 columns.
#include <vector>

#include "programs/quorvel-update/CommandLine.h"
#include "programs/quorvel-update/Wrap.h"

namespace {

enum Uses : unsigned {
    kInfo = 1u << 0,
    kFlash = 1u << 1,
    kCheck = 1u << 2,
    kExport = 1u << 3,
    kVersion = 1u << 4,    // --version
    kFaultList = 1u << 5,  // --sim-fault list alone
    kCommands = kInfo | kFlash | kCheck | kExport,
    kAll = kCommands | kVersion | kFaultList,
    kMouse = kInfo | kFlash,
};

struct OptionHelp {
    const char* name;  // as typed, with its value
    unsigned uses;
    bool simulation;   // only in a build that drives the simulated mouse
    const char* text;
};

const OptionHelp kOptions[] = {
    {"--dry-run", kFlash, false,
     "connect, read the version and ask whether the mouse takes writes, with every check of the image; "
     "nothing is initialised or written"},
    {"--allow-reinstall", kFlash, false,
     "write an image of the version the mouse already runs; the run cannot then prove the commit and "
     "ends with status 4"},
    {"--allow-older", kFlash, false, "write an image older than the mouse's firmware"},
    {"--force", kExport, false, "replace FILE if it is a regular file"},
    {"--blocking", kMouse, false,
     "blocking transfers: QueryNumberOfDevices and ConnectToTheDevice(0) instead of the overlapped GetTheDevice"},
    {"--json", kAll, false, "one JSON document on stdout, whatever the outcome; messages stay on stderr"},
    {"-q, --quiet", kAll, false, "errors only on stderr"},
    {"-v, --verbose", kAll, false, "every library call with its arguments, result and message, on stderr"},
    {"-h, --help", kAll, false, "this text"},
    {"--sim", kMouse | kFaultList, true, "drive the simulated mouse of the Linux build instead of a mouse on USB"},
    {"--sim-fault NAME", kMouse | kFaultList, true,
     "make the simulated mouse misbehave; '--sim-fault list' names the faults"},
    {"--sim-state FILE", kMouse | kFaultList, true, "keep the simulated mouse's firmware in FILE between runs"},
};

constexpr int kColumns = 80;
// Where an option's text starts: past the longest name.
constexpr size_t kTextColumn = 22;

// The commands by name, as the help and the refusals name them.
const std::pair<Uses, const char*> kCommandUses[] = {
    {kInfo, "info"}, {kFlash, "flash"}, {kCheck, "check"}, {kExport, "export"}};

// The options a command's help lists, and that it takes; the overview lists them all.
unsigned UseOf(Command command)
{
    switch (command) {
    case Command::Info: return kInfo;
    case Command::Flash: return kFlash;
    case Command::Check: return kCheck;
    case Command::Export: return kExport;
    case Command::Version: return kVersion;
    case Command::None:
    case Command::Help: break;
    }
    return kAll;
}

// "info, flash" or "info and flash".
std::string CommandsOf(unsigned uses, const char* last)
{
    std::vector<const char*> names;
    for (const auto& [use, name] : kCommandUses) {
        if (uses & use) {
            names.push_back(name);
        }
    }
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + std::string(names[i]);
    }
    return text;
}

// "--quiet" of "-q, --quiet", "--sim-fault" of "--sim-fault NAME".
std::string LongName(const OptionHelp& option)
{
    std::string name = option.name;
    const size_t comma = name.rfind(", ");
    name = comma == std::string::npos ? name : name.substr(comma + 2);
    return name.substr(0, name.find(' '));
}

const OptionHelp* FindOption(const std::string& longName)
{
    for (const OptionHelp& option : kOptions) {
        if (LongName(option) == longName) {
            return &option;
        }
    }
    return nullptr;
}

// "  --name   text", the text broken between words and hung at its column.
std::string OptionLines(const OptionHelp& option, bool named)
{
    std::string text = option.text;
    if (named && (option.uses & kCommands) != kCommands) {
        text = "(" + CommandsOf(option.uses, ", ") + ") " + text;
    }
    const std::string lead = "  " + std::string(option.name);
    const std::string first = lead + std::string(kTextColumn > lead.size() ? kTextColumn - lead.size() : 1, ' ');
    return WrapMessage(first, text, kColumns - 1, std::string(kTextColumn, ' '));
}

const char kOverview[] =
    "usage: quorvel-update <command> [options]\n"
    "\n"
    "commands:\n"
    "  info            read the mouse's firmware version, whether it takes updates\n"
    "                  and how many mice are in update mode\n"
    "  flash [IMAGE]   write an S-record firmware image to the mouse\n"
    "                  (default: the image embedded in the library)\n"
    "  check [IMAGE]   check an image as flash would, without a mouse\n"
    "  export [FILE]   write the library's embedded image to FILE\n"
    "                  (default: temp.bin)\n"
    "  help [COMMAND]  this text, or one command's\n"
    "\n"
    "'quorvel-update help COMMAND' or 'quorvel-update COMMAND --help' describes one\n"
    "command; the manual page is quorvel-update(1).\n"
    "\n"
    "options:\n"
    "  --version           the versions of the tool, the library and its image\n";

const char kInfoText[] =
    "usage: quorvel-update info [options]\n"
    "\n"
    "Connects to the mouse in update mode and prints its firmware version, whether\n"
    "it takes firmware writes and how many mice are in update mode (with several,\n"
    "the library opens the first). Changes nothing.\n"
    "\n"
    "options:\n";

const char kFlashText[] =
    "usage: quorvel-update flash [IMAGE] [options]\n"
    "\n"
    "Writes the firmware image IMAGE (an S-record file of at most 1 MiB whose header\n"
    "names its version as \"QVFW <version>\") to the mouse, by default the image\n"
    "embedded in the library. The image is checked before anything is sent; an\n"
    "image of the version the mouse runs, or of an older one, is refused. Succeeds\n"
    "only when every chunk and the update were acknowledged and the mouse then\n"
    "reports the image's version. With several mice in update mode it refuses:\n"
    "connect only the one to update. The first Ctrl-C stops before the next chunk;\n"
    "a second ends at once. Once the update command is sent neither does: the\n"
    "mouse is taking the new firmware, and its check ends the update.\n"
    "\n"
    "options:\n";

const char kCheckText[] =
    "usage: quorvel-update check [IMAGE] [options]\n"
    "\n"
    "Checks IMAGE (default: the image embedded in the library) as flash does before\n"
    "it sends anything: its records and their checksums, the version in its header,\n"
    "its size, and prints its CRC-32. Needs no mouse. Exit status 0 for a good\n"
    "image, 3 for a bad one, 1 for a file that cannot be read.\n"
    "\n"
    "options:\n";

const char kExportText[] =
    "usage: quorvel-update export [FILE] [options]\n"
    "\n"
    "Writes the image embedded in the library to FILE (default: temp.bin in the\n"
    "current directory), or for FILE - to standard output, and prints its version\n"
    "and size. Needs no mouse. The file is written beside FILE and then renamed, so\n"
    "a failure leaves an old FILE whole. An existing FILE is replaced only with\n"
    "--force and only when it is a regular file, whose permissions the new one\n"
    "keeps; a link, a FIFO, a device or a directory is never replaced.\n"
    "\n"
    "options:\n";

const char kExitStatus[] =
    "\n"
    "exit status: 0 success, 1 the operation failed (a file that cannot be read\n"
    "included), 2 bad arguments, 3 image refused (bad image, or the same or an older\n"
    "version), 4 written but unverified (--allow-reinstall), 130 interrupted\n"
    "(Ctrl-C), 129 the terminal closed (SIGHUP), 143 asked to end (SIGTERM)\n";

}  // namespace

std::string UsageText(Command command, bool simulation)
{
    const char* head = kOverview;
    switch (command) {
    case Command::Info: head = kInfoText; break;
    case Command::Flash: head = kFlashText; break;
    case Command::Check: head = kCheckText; break;
    case Command::Export: head = kExportText; break;
    default: break;
    }
    const unsigned use = UseOf(command);
    std::string text = head;
    for (const OptionHelp& option : kOptions) {
        if ((option.uses & use) && (simulation || !option.simulation)) {
            text += OptionLines(option, use == kAll);
        }
    }
    return text + kExitStatus;
}

bool OptionApplies(const std::string& option, Command command)
{
    const OptionHelp* found = FindOption(option);
    const unsigned use = command == Command::None ? kFaultList : UseOf(command);
    return command == Command::Help || (found && (found->uses & use));
}

std::string OptionCommands(const std::string& option)
{
    const OptionHelp* found = FindOption(option);
    return found ? CommandsOf(found->uses, " and ") : std::string();
}
