// What a flash run comes to: the error code, where it stopped, the versions
// and the JSON document, which both front ends give. The sentences are the
// front end's: the console tool prints its own, the window shows its own,
// and each puts its English ones in the document.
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
    bool stepped = false;     // a step of the procedure failed or was not begun
    StepFailure failure;      // when stepped
    FailureFacts facts;       // when stepped
    std::string oldVersion;   // as shown, empty when unknown
    std::string newVersion;
    std::string message;      // the front end's one sentence, without the mouse's state
    std::string state;        // the front end's words for what the mouse now holds, and what to do
    JsonLine json;            // the document of `flash --json`
};

// A front end's sentences for a report whose facts are complete.
struct FlashWords {
    std::string (*message)(const FlashReport& report);
    std::string (*state)(const FlashReport& report);  // empty when the mouse's state says nothing
};

FlashReport ReportFlash(const FlashRequest& request, const LoadedImage& loaded, const UpdateResult& result,
                        const FlashWords& words);
