// How a run of the updater ends: the error codes of its JSON document and
// the exit status each one gives.
#pragma once

#include <chrono>
#include <string>

#include "programs/core/JsonLine.h"

enum ExitStatus {
    kExitSuccess = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitImageRefused = 3,
    kExitUnverified = 4,
    // Stopped at a signal's request: 128 + the signal, as a shell reports a
    // process that the signal ended.
    kExitHangUp = 129,        // SIGHUP: the terminal closed (on Windows the console window)
    kExitInterrupted = 130,   // SIGINT: Ctrl-C
    kExitTerminated = 143,    // SIGTERM
};

enum class ErrorCode {
    None,
    BadArguments,
    ImageRefused,
    SameVersion,
    OlderVersion,
    NoMouse,
    SeveralMice,
    ConnectFailed,
    Timeout,
    TransferFailed,
    Refused,
    VersionMismatch,
    Unverified,
    Interrupted,
    IoError,
    Exists,  // export: a file is there, and --force was not given
    LibraryMissing,
};

// "no-mouse" for ErrorCode::NoMouse; empty for None.
const char* ErrorKey(ErrorCode code);
int ExitStatusOf(ErrorCode code);

// The keys every document starts with: "schema", "command" (null when the
// arguments named none that could run), "ok", "error", "message", and for
// the logs that keep it "toolVersion", "libraryVersion" (null when the
// library cannot tell) and "time", when it was made.
JsonLine JsonHead(const char* command, ErrorCode error, const std::string& message);

// RFC 3339 in UTC to the second: "2026-12-25T20:41:00Z".
std::string UtcTimeText(std::chrono::system_clock::time_point time);
