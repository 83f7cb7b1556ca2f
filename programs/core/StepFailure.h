// A step that failed, or was not begun: what went wrong and the numbers
// that the front ends' words need, never the words themselves.
#pragma once

#include <string>

#include "programs/core/UpdateStep.h"

// What kind of failure it was, as far as the procedure can tell.
enum class FailureCause {
    Transfer,         // a call into the library failed; its message, if any, tells why
    NoMouse,          // none in update mode
    SeveralMice,      // more than one in update mode, and the update names none
    ConnectFailed,    // counting failed, or the pipes could not be opened
    Refused,          // the mouse answered, but not what the update needs
    VersionMismatch,  // after the update it reports another version than the image's
    Interrupted,      // a stop was asked for
};

enum class Problem {
    None,
    Interrupted,            // stopped on request before the step
    CountFailed,            // QueryNumberOfDevices failed
    NoMouse,
    SeveralMice,            // `devices` of them
    PipesNotOpened,         // counted, but the connect failed
    NoVersion,              // the version read (before or after the update) gave none
    NotWriteable,           // the write query answered no
    WriteQueryFailed,       // the write query's transfer failed
    InitialisationFailed,   // the initialisation's transfer failed
    InitialisationRefused,  // the mouse gave `answer` to it, not 1 (ready)
    WriteInitFailed,        // `moved` of `asked` bytes of the write initialisation went
    ChunkShort,             // the mouse took `moved` of the chunk's `asked` bytes
    ChunkFailed,            // the write of the chunk's `asked` bytes failed
    AckShort,               // the acknowledgement brought `moved` of `asked` bytes
    AckEmpty,               // the read of the acknowledgement brought an empty transfer
    AckUnread,              // the read of the acknowledgement failed
    UpdateCommandFailed,    // `moved` of `asked` bytes of the update command went
    VersionMismatch,        // the mouse reports `reportedVersion`, not the image's
};

struct StepFailure {
    UpdateStep step = UpdateStep::Connect;
    unsigned chunk = 0;  // 1-based, for the chunk steps
    Problem problem = Problem::None;
    int devices = 0;              // SeveralMice
    int answer = 0;               // InitialisationRefused
    unsigned moved = 0;           // bytes, where the problem counts them
    unsigned asked = 0;
    double reportedVersion = 0.0; // VersionMismatch
    std::string libraryMessage;   // GetLastErrorMessage() recorded during the step, UTF-8, or empty
};

FailureCause CauseOf(Problem problem);
// "ack-short", for logs and test reports.
const char* ProblemKey(Problem problem);
