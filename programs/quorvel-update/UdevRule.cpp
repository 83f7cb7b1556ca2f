#include "programs/quorvel-update/UdevRule.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace {

const char kRule[] = "70-quorvel.rules";
const char kReload[] = "sudo udevadm control --reload-rules && sudo udevadm trigger";

bool IsFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The folders udev reads rules from.
bool UdevReads(const std::string& rule)
{
    for (const char* folder : {"/usr/lib/udev/rules.d/", "/lib/udev/rules.d/", "/etc/udev/rules.d/"}) {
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
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return {};
    }
    const std::string program(path, static_cast<size_t>(length));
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
            return realpath(candidate.c_str(), resolved) ? std::string(resolved) : candidate;
        }
    }
    return {};
}

std::string UdevRuleAdvice(const std::string& rule)
{
    const std::string etc = std::string("/etc/udev/rules.d/") + kRule;
    if (UdevReads(rule) || IsFile(etc)) {
        return "the udev rule " + (UdevReads(rule) ? rule : etc) + " is installed: '" + kReload +
               "' puts it to work; then plug the mouse in again";
    }
    if (rule.empty()) {
        return std::string("install the udev rule ") + kRule + " (see docs/linux.md)";
    }
    return "install the udev rule with 'sudo cp " + rule + " /etc/udev/rules.d/ && " + kReload +
           "'; then plug the mouse in again";
}
