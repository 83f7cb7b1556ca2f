#include <windows.h>
#include <shellapi.h>

#include "programs/core/Outcome.h"
#include "programs/core/WideText.h"
#include "programs/quorvel-update/Console.h"

namespace {

volatile LONG interrupts = 0;
volatile LONG quietInterrupt = 0;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnControl(DWORD event)
{
    if (event != CTRL_C_EVENT) {
        return FALSE;
    }
    if (InterlockedIncrement(&interrupts) > 1) {
        ExitProcess(kExitInterrupted);
    }
    if (!quietInterrupt) {
        static const char text[] = "\nquorvel-update: stopping before the next chunk; Ctrl-C again ends at once\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, sizeof text - 1, &written, nullptr);
    }
    return TRUE;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    // The narrow argv is in the ANSI code page; the wide command line has every name.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) {
        return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(Utf8FromWide(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

bool StderrIsTerminal()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int ConsoleColumns()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        if (width > 0) {
            return width;
        }
    }
    return 0;
}

void CatchInterrupt(bool quiet)
{
    quietInterrupt = quiet;
    SetConsoleCtrlHandler(OnControl, TRUE);
}

bool InterruptRequested()
{
    return interrupts > 0;
}
