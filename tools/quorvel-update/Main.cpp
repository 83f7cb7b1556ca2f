/*
 * Fills the tool's settings from the console helpers and returns RunTool's status as the exit
 * code.
 */
#include "tools/quorvel-update/Console.h"
#include "tools/quorvel-update/Tool.h"

int main(int argc, char** argv)
{
    ToolIo io;
    io.terminal = StderrIsTerminal();
    io.columns = TerminalColumns();
    io.catchInterrupt = CatchInterrupt;
    io.interrupted = InterruptRequested;
    return RunTool(ProgramArguments(argc, argv), io);
}
