// The update procedure of docs/update-procedure.md, and the two smaller
// operations of the updater, through the twelve exports only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "programs/core/FirmwareImage.h"
#include "programs/core/QuorvelApi.h"
#include "programs/core/StepFailure.h"
#include "programs/core/UpdateStep.h"

constexpr unsigned kWriteUnit = 3072;
constexpr unsigned kAckBytes = 12;

struct UpdateProgress {
    size_t bytesSent = 0;
    size_t totalBytes = 0;
    unsigned chunk = 0;
    unsigned chunks = 0;
};

struct UpdateOptions {
    bool blocking = false;
    bool allowReinstall = false;  // write an image of the version the mouse already runs
    bool allowOlder = false;      // write an image older than the mouse's firmware
    bool dryRun = false;          // steps 1 to 3 only: nothing is initialised or written
    std::function<void(UpdateStep)> onStep;                  // as each step begins
    std::function<void(const UpdateProgress&)> onChunk;      // after each acknowledged chunk
    // Asked before each step that the step table makes a stop point, each
    // chunk's write included: true stops the update there. Once the update
    // command is sent the procedure goes on to its proof.
    std::function<bool()> stopRequested;
};

enum class UpdateOutcome {
    Updated,      // verified: the mouse reports the image's version, which it did not before
    Unverified,   // a reinstall: everything acknowledged, but the version proves nothing
    DryRun,       // every check passed; nothing was initialised or written
    SameVersion,  // refused before anything was initialised: the mouse runs that version
    OlderVersion, // refused likewise: the image is older than the mouse's firmware
    Failed,
    Interrupted,  // stopped on request before `failure.step` (and `failure.chunk`)
};

struct UpdateResult {
    UpdateOutcome outcome = UpdateOutcome::Failed;
    bool ok = false;           // outcome == Updated
    StepFailure failure;       // when Failed or Interrupted
    double oldVersion = 0.0;   // 0 until read
    double newVersion = 0.0;   // 0 until read back
    size_t bytesSent = 0;      // acknowledged bytes
    unsigned chunks = 0;       // of the whole image
    int devices = -1;          // mice in update mode, -1 until counted
};

// Verified success only when every step succeeded and the version read back
// is the image's, where the mouse ran another version before.
UpdateResult RunUpdate(const QuorvelApi& api, const FirmwareImage& image, const UpdateOptions& options);

struct DeviceInfo {
    bool ok = false;
    StepFailure failure;
    int devices = -1;  // -1 only when counting failed
    double version = 0.0;  // 0 until read; kept when the write query fails
    int writeable = 0;     // the mouse's answer, when ok
};
// With several mice it reads the first, as the library opens it.
DeviceInfo ReadDeviceInfo(const QuorvelApi& api, bool blocking);

// Why the embedded image could not be had.
enum class ExportDefect {
    None,
    TemporaryFolderUnusable,  // `setting` names where it came from ("TMPDIR=..."), if anything did
    CannotCreateFolder,       // in the temporary folder `folder`
    CannotEnterFolder,        // `folder`, the fresh one
    LibraryFailed,            // ExportFile returned 0
    CannotRead,               // what it wrote
    TooLarge,                 // what it wrote holds more than any embedded image
};

struct ExportResult {
    bool ok = false;
    ExportDefect defect = ExportDefect::None;
    std::string folder;
    std::string setting;
    std::string systemText;  // the system's reason, where it gave one
    std::vector<uint8_t> bytes;
};
// ExportFile writes "temp.bin" into the current directory; this runs it in a
// fresh temporary one, so that nothing of the caller's is overwritten.
ExportResult ExportEmbeddedImage(const QuorvelApi& api);

