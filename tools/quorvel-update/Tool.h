// The updater's commands, from arguments to exit status, with its streams
// given, so that tests run it in-process.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/quorvel-update/CommandLine.h"
#include "tools/quorvel-update/QuorvelApi.h"

struct ToolIo {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    bool terminal = false;  // stderr is a terminal: draw the progress bar
    bool realClock = true;  // the simulation's clock, on Linux
};

enum ExitStatus { kExitSuccess = 0, kExitFailed = 1, kExitUsage = 2, kExitImageRefused = 3 };

int RunTool(const std::vector<std::string>& arguments, const ToolIo& io);

// The commands, once the arguments are read and the host prepared.
int RunInfo(const CommandLine& line, const QuorvelApi& api, const ToolIo& io);
int RunFlash(const CommandLine& line, const QuorvelApi& api, const ToolIo& io);
int RunExport(const CommandLine& line, const QuorvelApi& api, const ToolIo& io);

// Messages in one form: "quorvel-update: <text>" on stderr.
void Say(const ToolIo& io, const std::string& text);
void PrintJson(const ToolIo& io, const std::string& line);
