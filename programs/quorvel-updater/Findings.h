// What the worker's jobs find out, as the window shows it.
#pragma once

#include <string>

#include "programs/core/FlashReport.h"
#include "programs/core/Procedure.h"

struct SearchResult {
    ErrorCode error = ErrorCode::None;  // LibraryMissing, NoMouse, SeveralMice, Refused, ... or None
    std::string problem;                // the procedure's words for it
    std::string advice;                 // for a mouse that was not found: the driver's installation
    DeviceInfo info;
};

// An image checked for the window; `path` as asked for, empty: the embedded image.
struct CheckedImage {
    std::string path;
    LoadedImage loaded;
};

struct FinishedUpdate {
    UpdateResult result;
    FlashReport report;
};
