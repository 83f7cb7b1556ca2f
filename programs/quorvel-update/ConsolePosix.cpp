#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "programs/core/Outcome.h"
#include "programs/quorvel-update/Console.h"

namespace {

volatile sig_atomic_t stops = 0;
volatile sig_atomic_t firstStop = 0;  // the signal that asked for the stop
volatile sig_atomic_t quietInterrupt = 0;
volatile sig_atomic_t onTerminal = 0;  // the bar may hold the line: end it first

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// `text` starts with a newline that ends the bar's line; off a terminal the
// progress lines are whole and it is left out.
void Say(const char* text, size_t length)
{
    const size_t skip = onTerminal ? 0 : 1;
    // After SIGHUP the terminal is gone and this fails (EIO): nothing to do.
    const ssize_t ignored = write(STDERR_FILENO, text + skip, length - skip);
    (void)ignored;
}

void OnStop(int signal)
{
    const sig_atomic_t before = stops;
    stops = before + 1;
    if (before > 0) {
        _exit(128 + signal);
    }
    firstStop = signal;
    if (quietInterrupt) {
        return;
    }
    static const char interrupt[] = "\nquorvel-update: stopping before the next chunk; Ctrl-C again ends at once\n";
    static const char terminate[] =
        "\nquorvel-update: asked to end (SIGTERM): stopping before the next chunk; a second signal ends at once\n";
    static const char hangUp[] = "\nquorvel-update: the terminal closed (SIGHUP): stopping before the next chunk\n";
    if (signal == SIGINT) {
        Say(interrupt, sizeof interrupt - 1);
    } else if (signal == SIGTERM) {
        Say(terminate, sizeof terminate - 1);
    } else {
        Say(hangUp, sizeof hangUp - 1);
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

bool StdoutIsTerminal()
{
    return isatty(STDOUT_FILENO) != 0;
}

int ConsoleColumns()
{
    struct winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 0;
}

ConsoleStreams OpenConsoleStreams()
{
    // A reader that went away (a pipe into head, a closed terminal) is then
    // a write error that the run reports, not SIGPIPE ending it unseen.
    signal(SIGPIPE, SIG_IGN);
    return {};
}

void CloseConsoleStreams()
{
}

void CatchInterrupt(bool quiet)
{
    quietInterrupt = quiet;
    onTerminal = isatty(STDERR_FILENO) != 0;
    struct sigaction action = {};
    action.sa_handler = OnStop;
    // One stop signal at a time: the second always finds the first's count.
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    // Calls in progress go on where they can: the library's own are never cut short.
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) {
        sigaction(signal, &action, nullptr);
    }
}

bool InterruptRequested()
{
    return stops > 0;
}

int InterruptedStatus()
{
    return firstStop ? 128 + firstStop : kExitInterrupted;
}
