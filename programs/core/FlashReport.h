// What a flash run comes to: the error code, where it stopped, the versions,
// as facts that both front ends give, and the JSON document made of them.
// The sentences are the front end's: the console tool prints its own, the
// window shows its own, and each hands its English ones to the document.
#pragma once

#include <string>

#include "programs/core/FailureFacts.h"
#include "programs/core/FirmwareImage.h"
#include "programs/core/JsonLine.h"
#include "programs/core/Outcome.h"
#include "programs/core/Procedure.h"
#include "programs/core/QuorvelApi.h"

// Why there is no image to write.
enum class ImageProblem {
    None,
    Setup,               // the library (`library`) or the host (`detail`, the front end's) could not be set up
    EmbeddedUnreadable,  // the library's image could not be exported: `exported` says why
    Unreadable,          // the file could not be read at all: `fault`
    Refused,             // read, and no acceptable image: `fault`
};

// The image to write, or why there is none.
struct LoadedImage {
    ErrorCode error = ErrorCode::None;
    ImageProblem problem = ImageProblem::None;
    std::string detail;
    LibraryLoad library;
    ImageFault fault;
    ExportResult exported;  // without its bytes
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
    UpdateOutcome outcome = UpdateOutcome::Failed;  // when the image was loaded
    ImageProblem imageProblem = ImageProblem::None;
    std::string imageDetail;
    LibraryLoad library;
    ImageFault imageFault;
    ExportResult exported;
    std::string imagePath;    // as asked for, empty: the embedded image
    std::string imageName;
    std::string imageVersion;
    size_t imageBytes = 0;
    unsigned chunks = 0;
    size_t bytesSent = 0;
    bool blocking = false;
    bool dryRun = false;
    bool simulated = false;
    int devices = -1;         // as counted, -1 until then
    bool stepped = false;     // a step of the procedure failed or was not begun
    StepFailure failure;      // when stepped
    FailureFacts facts;       // when stepped
    std::string oldVersion;   // as shown, empty when unknown
    std::string newVersion;
};

FlashReport ReportFlash(const FlashRequest& request, const LoadedImage& loaded, const UpdateResult& result);

// The document of `flash --json`, and of the window's copied report: the
// report's facts with a front end's English, `message` its one sentence
// without the mouse's state, `state` what the mouse now holds and what to do
// (empty: nothing to say).
JsonLine FlashDocument(const FlashReport& report, const std::string& message, const std::string& state);
