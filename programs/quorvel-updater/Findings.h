// What the worker's jobs find out, as the window shows it.
#pragma once

#include <string>

#include "programs/core/FailureFacts.h"
#include "programs/core/FlashReport.h"
#include "programs/core/Procedure.h"

struct SearchResult {
    ErrorCode error = ErrorCode::None;  // LibraryMissing, NoMouse, SeveralMice, Refused, ... or None
    LibraryLoad loader;                 // LibraryMissing: why the library could not be loaded
    DeviceInfo info;
    FailureFacts facts;                 // when the info could not be read
    bool wow64 = false;                 // the library cannot install the mouse's driver itself
};

// An image checked for the window; `path` as asked for, empty: the embedded image.
struct CheckedImage {
    std::string path;
    LoadedImage loaded;
};

struct FinishedUpdate {
    UpdateResult result;
    FlashReport report;
    int miceAfter = -1;  // the mice in update mode once it ended; -1: not counted
};
