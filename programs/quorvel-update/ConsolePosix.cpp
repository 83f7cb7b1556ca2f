#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "programs/core/Outcome.h"
#include "programs/quorvel-update/Console.h"

namespace {

volatile sig_atomic_t firstStop = 0;  // the signal that asked for the stop

const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnStop(int signal)
{
    if (!firstStop) {
        firstStop = signal;
        return;
    }
    // A closing terminal hangs its job up twice: the shell passes its SIGHUP
    // on, and the system sends another as the shell, the session's leader,
    // ends; that is no second stop. Nor is anything once the update command
    // is out: the commit's own bounded waits end the run, with its proof.
    if (signal == SIGHUP || KeptCommitting()) {
        return;
    }
    // After SIGHUP the terminal is gone and this fails (EIO): nothing to do.
    const std::string_view line = KeptEndLine();
    const ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    _exit(128 + signal);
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

void CatchInterrupt()
{
    struct sigaction action = {};
    action.sa_handler = OnStop;
    // One stop signal at a time: the second always finds the first's signal.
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
    return firstStop != 0;
}

StopCause InterruptCause()
{
    switch (firstStop) {
    case SIGINT: return StopCause::Interrupt;
    case SIGTERM: return StopCause::Terminate;
    case SIGHUP: return StopCause::HangUp;
    }
    return StopCause::None;
}

int InterruptedStatus()
{
    return firstStop ? 128 + firstStop : kExitInterrupted;
}
