// The update procedure of docs/update-procedure.md, and the two smaller
// operations of the updater, through the twelve exports only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tools/quorvel-update/FirmwareImage.h"
#include "tools/quorvel-update/QuorvelApi.h"

enum class UpdateStep {
    Connect,
    ReadVersion,
    QueryWriteable,
    Initialise,
    InitWrite,
    WriteChunk,
    ReadChunkAck,
    Update,
    ReadUpdateAck,
    ReadNewVersion,
    CheckNewVersion,
};

constexpr unsigned kWriteUnit = 3072;
constexpr unsigned kAckBytes = 12;

struct StepFailure {
    UpdateStep step = UpdateStep::Connect;
    unsigned chunk = 0;          // 1-based, for the chunk steps
    std::string problem;         // what went wrong, in words
    std::string libraryMessage;  // GetLastErrorMessage() recorded during the step, UTF-8, or empty
};

struct UpdateProgress {
    size_t bytesSent = 0;
    size_t totalBytes = 0;
    unsigned chunk = 0;
    unsigned chunks = 0;
};

struct UpdateOptions {
    bool blocking = false;
    std::function<void(UpdateStep)> onStep;                  // as each step begins
    std::function<void(const UpdateProgress&)> onChunk;      // after each acknowledged chunk
};

struct UpdateResult {
    bool ok = false;
    StepFailure failure;       // when !ok
    double oldVersion = 0.0;   // 0 until read
    double newVersion = 0.0;   // 0 until read back
    size_t bytesSent = 0;      // acknowledged bytes
    unsigned chunks = 0;       // of the whole image
};

// Success only when every step succeeded and the version read back is the image's.
UpdateResult RunUpdate(const QuorvelApi& api, const FirmwareImage& image, const UpdateOptions& options);

struct DeviceInfo {
    bool ok = false;
    StepFailure failure;
    int devices = -1;  // counted only in blocking mode
    double version = 0.0;
    int writeable = 0;
};
DeviceInfo ReadDeviceInfo(const QuorvelApi& api, bool blocking);

struct ExportResult {
    bool ok = false;
    std::string problem;
    std::vector<uint8_t> bytes;
};
// ExportFile writes "temp.bin" into the current directory; this runs it in a
// fresh temporary one, so that nothing of the caller's is overwritten.
ExportResult ExportEmbeddedImage(const QuorvelApi& api);

// "writing chunk 3", for messages; "write-chunk" for machines.
std::string StepDescription(UpdateStep step);
const char* StepKey(UpdateStep step);
// The step's number in docs/update-procedure.md.
int StepNumber(UpdateStep step);
// What state the mouse may be in after the failure, and what to do.
std::string DeviceStateAdvice(const StepFailure& failure, double oldVersion, const std::string& newVersion);
