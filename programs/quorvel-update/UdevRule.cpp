/*
 * Tells a Linux user how to get access to the mouse through udev. ProgramDirectory gives the
 * folder where FindUdevRule starts, and the path found there goes to UdevRuleAdvice, which advises
 * either installing the rule or reloading it. LoggedInWithoutASeat recognises the SSH login for
 * which UdevGroupRuleAdvice describes a group rule instead. The code only looks at files and the
 * environment and returns text; it runs none of the commands it names.
 */
#include "programs/quorvel-update/UdevRule.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "generated/quorvel_config.h"

namespace {

const char kRule[] = "70-quorvel.rules";
const char kReload[] = "'sudo udevadm control --reload-rules && sudo udevadm trigger'";
// The group of the rule's commented alternative: Debian's and Ubuntu's for
// devices that users at no seat may open.
const char kGroup[] = "plugdev";

// stat follows links, so a link to a regular file counts. A path that cannot be examined counts as
// absent.
bool IsFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The folders udev reads rules from.
bool UdevReads(const std::string& rule)
{
    for (const char* folder : {"/usr/lib/udev/rules.d/", "/lib/udev/rules.d/", "/etc/udev/rules.d/"}) {
        // Compares whole paths as text, which works because FindUdevRule resolves its result
        // first.
        if (rule == folder + std::string(kRule)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string ProgramDirectory()
{
    char path[PATH_MAX];
    // readlink writes no terminator, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return {};
    }
    const std::string program(path, static_cast<size_t>(length));
    // Cuts at the last slash: "/usr/bin/quorvel-update" gives "/usr/bin".
    return program.substr(0, program.rfind('/'));
}

std::string FindUdevRule(const std::string& directory)
{
    if (directory.empty()) {
        return {};
    }
    for (const char* relative : {"/contrib/udev/", "/../lib/udev/rules.d/"}) {
        const std::string candidate = directory + relative + kRule;
        if (IsFile(candidate)) {
            char resolved[PATH_MAX];
            // Turns "/usr/bin/../lib/udev/rules.d/70-quorvel.rules" into
            // "/usr/lib/udev/rules.d/70-quorvel.rules", the form UdevReads knows. If resolving
            // fails, the unresolved path still serves for a copy command.
            return realpath(candidate.c_str(), resolved) ? std::string(resolved) : candidate;
        }
    }
    return {};
}

std::string UdevRuleAdvice(const std::string& rule)
{
    const std::string etc = std::string("/etc/udev/rules.d/") + kRule;
    // Installed means either that the rule found lies in a folder udev reads, as with a package,
    // or that a copy is in /etc, as after following the cp advice below. Only a reload is left to
    // do then.
    if (UdevReads(rule) || IsFile(etc)) {
        return "the udev rule " + (UdevReads(rule) ? rule : etc) + " is installed; to put it to work, run " +
               kReload + " and plug the mouse in again";
    }
    if (rule.empty()) {
        return std::string("install the udev rule ") + kRule + " (see docs/linux.md)";
    }
    return "install the udev rule: run 'sudo cp " + rule + " /etc/udev/rules.d/', then " + kReload +
           ", and plug the mouse in again";
}

bool LoggedInWithoutASeat()
{
    const char* ssh = std::getenv("SSH_CONNECTION");
    const char* seat = std::getenv("XDG_SEAT");
    // A variable that is set but empty counts as unset.
    if (!ssh || !*ssh || (seat && *seat)) {
        return false;
    }
    const char* session = std::getenv("XDG_SESSION_ID");
    // The ID becomes a file name below, and a slash in it would lead to another folder. Without a
    // usable ID nothing names a seat, so SSH alone decides.
    if (!session || !*session || std::string(session).find('/') != std::string::npos) {
        return true;
    }
    std::ifstream file(std::string("/run/systemd/sessions/") + session);
    for (std::string line; std::getline(file, line);) {
        // "SEAT=" has five characters: "SEAT=seat0" names a seat, a bare "SEAT=" does not. A file
        // that cannot be opened yields no lines and ends in true.
        if (line.rfind("SEAT=", 0) == 0 && line.size() > 5) {
            return false;
        }
    }
    return true;
}

std::string UdevGroupRuleAdvice(const std::string& user)
{
    std::string vendor = QUORVEL_UPDATE_MODE_VID;
    std::string product = QUORVEL_UPDATE_MODE_PID;
    // sysfs writes the IDs in lower case, and udev compares them as text.
    for (std::string* id : {&vendor, &product}) {
        // tolower is defined only for unsigned char values and EOF, hence the inner cast.
        for (char& c : *id) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    const std::string etc = std::string("/etc/udev/rules.d/") + kRule;
    // With no user name the command shows the placeholder USER for the reader to replace.
    return std::string("over SSH, with no seat, the udev rule's uaccess does not apply. Give the mouse to the group ") +
           kGroup + " instead: put the line 'SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"" +
           vendor + "\", ATTR{idProduct}==\"" + product + "\", GROUP=\"" + kGroup + "\", MODE=\"0660\"' in " + etc +
           " in place of the one with uaccess (the rule's commented alternative), run 'sudo usermod -aG " + kGroup +
           " " + (user.empty() ? std::string("USER") : user) + "', then " + kReload +
           ", log in again and plug the mouse in again";
}
