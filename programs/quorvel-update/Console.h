// What the updater's main() learns from the console it runs in, and its
// Ctrl-C: the first one asks the update to stop before its next chunk, a
// second one ends the process at once with status 130.
#pragma once

#include <string>
#include <vector>

// The arguments after the program's name, UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);
bool StderrIsTerminal();
// The width of the console or terminal on stderr as the system tells it; 0
// when it cannot.
int ConsoleColumns();

// From here on the first Ctrl-C only sets the request (and says so on
// stderr unless quiet).
void CatchInterrupt(bool quiet);
bool InterruptRequested();
