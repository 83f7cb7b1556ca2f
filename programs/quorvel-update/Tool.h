// The updater's commands, from arguments to exit status, with its streams
// given, so that tests run it in-process.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "programs/core/Outcome.h"
#include "programs/core/QuorvelApi.h"
#include "programs/quorvel-update/CommandLine.h"
#include "programs/quorvel-update/Console.h"
#include "programs/quorvel-update/Wrap.h"

struct ToolIo {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool terminal = false;     // stderr is a terminal: wrap the messages, draw the progress bar
    bool outTerminal = false;  // stdout is a terminal: no place for export's image
    // Its width, asked again for each message and each redraw of the bar.
    std::function<int()> columns = [] { return 80; };
    bool realClock = true;  // the simulation's clock, on Linux
    // Called as flash starts writing: from then on a Ctrl-C only asks it to stop.
    std::function<void()> catchInterrupt;
    // Whether a stop was asked for; checked between library calls.
    std::function<bool()> interrupted;
    // What asked for it, for the notice; None reads as Ctrl-C.
    std::function<StopCause()> interruptCause;
    // What a second stop is to find from here on (KeepSecondStop).
    std::function<void(bool committing, const std::string& endLine)> keepSecondStop;

    // Where every message goes.
    MessageSink Stderr() const { return MessageSink{err, terminal ? columns : nullptr}; }
};

int RunTool(const std::vector<std::string>& arguments, const ToolIo& io);

// What a command works with, once the arguments are read and the host prepared.
struct ToolRun {
    const CommandLine& line;
    const ToolIo& io;
    QuorvelApi api;
    bool simulated = false;
    // What kept the command from running (the library, the simulated mouse's
    // state): the command then reports it in its own document.
    ErrorCode setupError = ErrorCode::None;
    std::string setupMessage;

    // An error, always on stderr: "quorvel-update: <text>".
    void Error(const std::string& text) const;
    // A message that --quiet leaves out.
    void Note(const std::string& text) const;
    // The command's one document under --json.
    void Json(const JsonLine& json) const;
};

int RunInfo(const ToolRun& run);
int RunFlash(const ToolRun& run);
int RunCheck(const ToolRun& run);
int RunExport(const ToolRun& run);
int RunVersion(const ToolRun& run);
