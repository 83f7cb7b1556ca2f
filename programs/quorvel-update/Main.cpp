#include <cstdlib>

#include "programs/core/QuorvelApi.h"
#include "programs/quorvel-update/Console.h"
#include "programs/quorvel-update/Tool.h"

namespace {

// The system's word first, then $COLUMNS, then the width every terminal has;
// asked at each message, so that a resized terminal is followed.
int TerminalColumns()
{
    if (const int columns = ConsoleColumns(); columns > 0) {
        return columns;
    }
    const char* columns = std::getenv("COLUMNS");
    const int value = columns ? std::atoi(columns) : 0;
    return value > 0 ? value : 80;
}

}  // namespace

int main(int argc, char** argv)
{
    KeepDllSearchInSystemFolder();
    const ConsoleStreams streams = OpenConsoleStreams();
    ToolIo io;
    io.out = streams.out;
    io.err = streams.err;
    io.terminal = StderrIsTerminal();
    io.outTerminal = StdoutIsTerminal();
    io.columns = TerminalColumns;
    io.catchInterrupt = CatchInterrupt;
    io.interrupted = InterruptRequested;
    io.interruptCause = InterruptCause;
    io.keepSecondStop = KeepSecondStop;
    const int status = RunTool(ProgramArguments(argc, argv), io);
    CloseConsoleStreams();
    // The run knows it was stopped; which signal asked is the console's.
    return status == kExitInterrupted ? InterruptedStatus() : status;
}
