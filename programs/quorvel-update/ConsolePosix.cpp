#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "programs/core/Outcome.h"
#include "programs/quorvel-update/Console.h"

namespace {

volatile sig_atomic_t interrupts = 0;
volatile sig_atomic_t quietInterrupt = 0;

void OnInterrupt(int)
{
    const sig_atomic_t before = interrupts;
    interrupts = before + 1;
    if (before > 0) {
        _exit(kExitInterrupted);
    }
    if (!quietInterrupt) {
        static const char text[] =
            "\nquorvel-update: stopping before the next chunk; Ctrl-C again ends at once\n";
        const ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
        (void)ignored;
    }
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool StderrIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}

int ConsoleColumns()
{
    struct winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 0;
}

void CatchInterrupt(bool quiet)
{
    quietInterrupt = quiet;
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Calls in progress go on where they can: the library's own are never cut short.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

bool InterruptRequested()
{
    return interrupts > 0;
}
