// One Xvfb per simulator process for the window's scenarios: Xvfb picks a
// free display itself (-displayfd), so the two prefixes' groups, which run
// side by side, never meet on one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/wine/sim/Harness.h"

namespace qvwine {

namespace {

struct Display {
    pid_t pid = -1;
    std::string name;
} display;

}  // namespace

std::string SharedDisplay(std::string* error)
{
    if (!display.name.empty()) {
        return display.name;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = "pipe failed";
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, 0);
        dup2(quiet, 1);
        dup2(quiet, 2);
        dup2(fds[1], 3);  // without O_CLOEXEC
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                              nullptr};
        execvp(argv[0], const_cast<char**>(argv));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    // The display's number and a line end, once it takes connections.
    for (pollfd p = {fds[0], POLLIN, 0}; poll(&p, 1, 10000) > 0;) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    close(fds[0]);
    if (pid < 0 || number.empty()) {
        *error = "Xvfb did not start (is the xvfb package installed?)";
        if (pid > 0) {
            kill(pid, SIGKILL);  // the Xvfb this process started
            waitpid(pid, nullptr, 0);
        }
        return {};
    }
    display.pid = pid;
    display.name = ":" + number;
    std::atexit(StopSharedDisplay);
    return display.name;
}

void StopSharedDisplay()
{
    if (display.pid > 0) {
        kill(display.pid, SIGTERM);  // the Xvfb this process started, by its id
        waitpid(display.pid, nullptr, 0);
        display.pid = -1;
        display.name.clear();
    }
}

}  // namespace qvwine
