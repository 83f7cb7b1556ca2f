// check and --version: what the tool can tell without a mouse.
#include <cstdio>

#include "programs/core/FirmwareImage.h"
#include "programs/core/JsonLine.h"
#include "programs/core/Procedure.h"
#include "programs/core/QuorvelApi.h"
#include "programs/quorvel-update/Host.h"
#include "programs/quorvel-update/Tool.h"
#include "programs/quorvel-update/Words.h"

int RunCheck(const ToolRun& run)
{
    ErrorCode error = ErrorCode::None;
    std::string message;
    ImageCheck check;
    if (!run.line.path.empty()) {
        check = ReadImageFile(run.line.path);
    } else if (run.setupError != ErrorCode::None) {
        error = run.setupError;
        message = run.setupMessage;
    } else if (const ExportResult exported = ExportEmbeddedImage(run.api); exported.ok) {
        check = CheckImage("embedded image", exported.bytes);
    } else {
        error = ErrorCode::IoError;
        message = "cannot read the embedded image: " + ExportFaultText(exported);
    }
    const FirmwareImage& image = check.image;
    const unsigned chunks = static_cast<unsigned>((image.bytes.size() + kWriteUnit - 1) / kWriteUnit);
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08X", static_cast<unsigned>(image.crc));
    if (error == ErrorCode::None && check.unreadable) {
        error = ErrorCode::IoError;
        message = ImageFaultText(check.fault);
    } else if (error == ErrorCode::None && !check.ok) {
        error = ErrorCode::ImageRefused;
        message = "image refused: " + ImageFaultText(check.fault);
    } else if (error == ErrorCode::None) {
        message = ImageNameText(run.line.path) + ": a good image, version " + image.version + ", " +
                  std::to_string(image.bytes.size()) + " bytes in " + std::to_string(chunks) + " chunks, CRC-32 " + crc;
    }
    if (error != ErrorCode::None) {
        run.Error(message);
    } else if (!run.line.json && !run.line.quiet) {
        std::fprintf(run.io.out, "%s\n", message.c_str());
    }
    JsonLine json = JsonHead("check", error, message);
    json.AddOrNull("image", check.ok ? image.name : run.line.path).AddOrNull("imageVersion", image.version);
    if (check.ok) {
        json.Add("bytes", static_cast<int64_t>(image.bytes.size())).Add("chunks", static_cast<int64_t>(chunks));
        json.Add("crc", crc);
    } else {
        json.AddNull("bytes").AddNull("chunks").AddNull("crc");
    }
    run.Json(json);
    return ExitStatusOf(error);
}

int RunVersion(const ToolRun& run)
{
    const std::string library = LibraryVersion();
    std::string imageVersion;
    std::string message;
    size_t bytes = 0;
    if (run.setupError != ErrorCode::None) {
        message = run.setupMessage;
    } else if (const ExportResult exported = ExportEmbeddedImage(run.api); !exported.ok) {
        message = "cannot read the embedded image: " + ExportFaultText(exported);
    } else if (const ImageCheck check = CheckImage("embedded image", exported.bytes); !check.ok) {
        message = "the embedded image is not a valid image: " + ImageFaultText(check.fault);
    } else {
        imageVersion = check.image.version;
        bytes = check.image.bytes.size();
    }
    if (!message.empty()) {
        run.Error(message);
    }
    if (!run.line.json) {
        std::fprintf(run.io.out, "quorvel-update %s\nlibrary %s\n", QUORVEL_PROJECT_VERSION,
                     library.empty() ? "(version unknown)" : library.c_str());
        if (!imageVersion.empty()) {
            std::fprintf(run.io.out, "embedded image: version %s, %zu bytes\n", imageVersion.c_str(), bytes);
        }
    }
    // The head carries the tool's and the library's versions.
    JsonLine json = JsonHead("version", run.setupError, message);
    json.AddOrNull("imageVersion", imageVersion);
    run.Json(json);
    return ExitStatusOf(run.setupError);
}
