// What the updater's main() learns from the console it runs in, the streams
// it writes to it, and its stop signals: the first one asks the update to
// stop before its next chunk, a second one may end the process at once.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The arguments after the program's name, UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);
bool StderrIsTerminal();
bool StdoutIsTerminal();
// The width of the console or terminal on stderr as the system tells it; 0
// when it cannot.
int ConsoleColumns();

// The streams the tool writes its UTF-8 texts to, made ready for what they
// are: on Windows a console gets them as UTF-16 (WriteConsoleW), a file or a
// pipe the UTF-8 bytes; on Linux a write to a closed pipe, or to a terminal
// that hung up, fails with its error instead of ending the process.
struct ConsoleStreams {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};
ConsoleStreams OpenConsoleStreams();
// Writes what is still on its way to the console; before main() returns.
void CloseConsoleStreams();

// UTF-8 as UTF-16 for a console, in pieces as they come: a sequence cut at
// the end of `bytes` waits in `pending` for the next piece (an empty piece
// ends the text, and what waits becomes U+FFFD); a byte that is no UTF-8
// becomes U+FFFD.
std::u16string ConsoleUnits(std::string* pending, std::string_view bytes);

// What asked for a stop; the notice about it is the run's, written between
// two library calls through the same wrapping as every other message.
enum class StopCause {
    None,
    Interrupt,  // Ctrl-C, SIGINT
    Break,      // Ctrl-Break (Windows)
    Terminate,  // SIGTERM
    HangUp,     // SIGHUP, the terminal closed; on Windows the console window closed
};

// From here on a stop only sets the request: Ctrl-C (SIGINT), SIGTERM and
// SIGHUP (the terminal closed); on Windows Ctrl-C, Ctrl-Break and the
// console window closed. A hang-up never ends the process sooner, however
// often it comes (a closing terminal sends two). A second Ctrl-C, Ctrl-Break
// or SIGTERM ends it at once, after the line kept for it, unless the run is
// committing (both KeepSecondStop): then the commit's own bounded waits end it.
void CatchInterrupt();
bool InterruptRequested();
StopCause InterruptCause();
// The exit status of a run that stopped at the request: 128 + the signal
// (130 for Ctrl-C, 129 for SIGHUP and a closed console window, 143 for SIGTERM).
int InterruptedStatus();

// What a second stop finds, kept where the handler takes it without
// allocating: whether the update command is out, and the one line that a
// second stop writes before it ends the process (what the mouse then needs).
void KeepSecondStop(bool committing, const std::string& endLine);
// Both safe in a signal handler; the line is the latest one kept whole.
bool KeptCommitting();
std::string_view KeptEndLine();
