// What a flash run comes to, in the words and the JSON document that both
// front ends give: the console tool prints them, the window shows them and
// puts the document on the clipboard.
#pragma once

#include <string>

#include "programs/core/FirmwareImage.h"
#include "programs/core/JsonLine.h"
#include "programs/core/Outcome.h"
#include "programs/core/Procedure.h"
#include "programs/core/QuorvelApi.h"

// The image to write, or why there is none.
struct LoadedImage {
    ErrorCode error = ErrorCode::None;
    std::string problem;
    FirmwareImage image;
};

// The file at `path`, or the library's own image when `path` is empty; an
// unusable temporary folder is a failure of this machine, not of the image.
// `setupError` (the library could not be loaded) is passed on as it is.
LoadedImage LoadFirmwareImage(const QuorvelApi& api, const std::string& path, ErrorCode setupError,
                      const std::string& setupMessage);

unsigned ChunksOf(const FirmwareImage& image);

// How the run was asked for, as the document records it.
struct FlashRequest {
    std::string path;  // empty: the embedded image
    bool blocking = false;
    bool dryRun = false;
    bool simulated = false;
};

struct FlashReport {
    ErrorCode error = ErrorCode::None;
    bool stepped = false;     // a step of the procedure failed or was not begun
    std::string message;      // one sentence, without the mouse's state
    std::string detail;       // the library's message, or why there is none
    std::string state;        // what the mouse now holds and what to do
    std::string oldVersion;   // as shown, empty when unknown
    std::string newVersion;
    std::string where;        // "step 6, writing chunk 3 of 85" when stepped
    JsonLine json;            // the document of `flash --json`
};

FlashReport ReportFlash(const FlashRequest& request, const LoadedImage& loaded, const UpdateResult& result);
