#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>

#include "programs/core/Outcome.h"
#include "programs/core/WideText.h"
#include "programs/quorvel-update/Console.h"

namespace {

volatile LONG stops = 0;
volatile LONG stopStatus = 0;
volatile LONG stopCause = 0;  // a StopCause

// The system ends a process 5 s after its console window was closed; the
// handler holds it back for less, while the main thread stops and reports.
constexpr DWORD kCloseGraceMs = 4000;
// A console that takes no text (a selection held in its window) holds the
// end of the program back no longer than this.
constexpr DWORD kDrainMs = 5000;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnControl(DWORD event)
{
    StopCause cause = StopCause::Interrupt;
    LONG status = kExitInterrupted;
    if (event == CTRL_CLOSE_EVENT) {
        cause = StopCause::HangUp;
        status = kExitHangUp;  // as SIGHUP on Linux: the terminal is gone
    } else if (event == CTRL_BREAK_EVENT) {
        cause = StopCause::Break;
    } else if (event != CTRL_C_EVENT) {
        return FALSE;
    }
    if (InterlockedCompareExchange(&stopCause, static_cast<LONG>(cause), 0) == 0) {
        InterlockedExchange(&stopStatus, status);
        InterlockedIncrement(&stops);  // last: a stop seen has its status
    } else if (cause != StopCause::HangUp && !KeptCommitting()) {
        // A second Ctrl-C or Ctrl-Break; a closed window after a stop only
        // holds the process back as the first would.
        const std::string_view line = KeptEndLine();
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        ExitProcess(status);
    }
    if (event == CTRL_CLOSE_EVENT) {
        // Returning lets the system end the process; main() returning first
        // ends it with the run's status.
        Sleep(kCloseGraceMs);
    }
    return TRUE;
}

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

// The console streams' bytes reach the console through a pipe, read by a
// thread of their own: every fprintf of the tool stays as it is.
struct ConsolePump {
    HANDLE console = nullptr;
    HANDLE pipe = nullptr;  // the reading end
    HANDLE thread = nullptr;
    std::FILE* stream = nullptr;
};
ConsolePump pump;

// The one place where the tool's text reaches a console. A console that
// went away (its window closed) takes nothing more, and the rest is dropped.
void WriteConsoleUnits(HANDLE console, const std::u16string& units)
{
    size_t done = 0;
    while (done < units.size()) {
        DWORD written = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(units.size() - done, 8192));
        if (!WriteConsoleW(console, reinterpret_cast<const wchar_t*>(units.data()) + done, want, &written,
                           nullptr) ||
            written == 0) {
            return;
        }
        done += written;
    }
}

DWORD WINAPI Pump(LPVOID)
{
    std::string pending;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(pump.pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        WriteConsoleUnits(pump.console, ConsoleUnits(&pending, std::string_view(buffer, read)));
    }
    WriteConsoleUnits(pump.console, ConsoleUnits(&pending, {}));
    return 0;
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
    return IsConsole(GetStdHandle(STD_ERROR_HANDLE));
}

bool StdoutIsTerminal()
{
    return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE));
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

ConsoleStreams OpenConsoleStreams()
{
    ConsoleStreams streams;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const bool outConsole = IsConsole(out);
    const bool errConsole = IsConsole(err);
    HANDLE writing = nullptr;
    if ((!outConsole && !errConsole) || !CreatePipe(&pump.pipe, &writing, nullptr, 64 * 1024)) {
        return streams;
    }
    // Text mode, as the standard streams: a line end reaches the console as CR LF.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writing), _O_WRONLY | _O_TEXT);
    pump.stream = fd == -1 ? nullptr : _fdopen(fd, "w");
    if (pump.stream) {
        // Each write on its way at once, as on a console, in the order written.
        setvbuf(pump.stream, nullptr, _IONBF, 0);
        pump.console = errConsole ? err : out;  // both are the one console
        pump.thread = CreateThread(nullptr, 0, Pump, nullptr, 0, nullptr);
    }
    if (!pump.thread) {
        if (pump.stream) {
            std::fclose(pump.stream);
        } else if (fd != -1) {
            _close(fd);
        } else {
            CloseHandle(writing);
        }
        CloseHandle(pump.pipe);
        pump = {};
        return streams;
    }
    streams.out = outConsole ? pump.stream : stdout;
    streams.err = errConsole ? pump.stream : stderr;
    return streams;
}

void CloseConsoleStreams()
{
    if (!pump.thread) {
        return;
    }
    std::fclose(pump.stream);  // the pipe's end: the pump writes what is left and returns
    WaitForSingleObject(pump.thread, kDrainMs);
    CloseHandle(pump.thread);
    CloseHandle(pump.pipe);
    pump = {};
}

void CatchInterrupt()
{
    // A parent that started the tool with CREATE_NEW_PROCESS_GROUP leaves
    // it ignoring Ctrl-C: the flag disables CTRL+C in the new group
    // ("Process Creation Flags"), and SetConsoleCtrlHandler with NULL and
    // FALSE "restores normal processing of CTRL+C input" (its own page).
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

bool InterruptRequested()
{
    return stops > 0;
}

StopCause InterruptCause()
{
    return static_cast<StopCause>(stopCause);
}

int InterruptedStatus()
{
    return stopStatus ? static_cast<int>(stopStatus) : static_cast<int>(kExitInterrupted);
}
