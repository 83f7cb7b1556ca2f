#include "programs/core/FirmwareImage.h"
#include "programs/core/HostFiles.h"
#include "programs/core/JsonLine.h"
#include "programs/core/Procedure.h"
#include "programs/quorvel-update/Tool.h"

int RunExport(const ToolRun& run)
{
    const std::string path = run.line.path.empty() ? "temp.bin" : run.line.path;
    ErrorCode error = ErrorCode::None;
    std::string message;
    ImageCheck check;
    if (run.setupError != ErrorCode::None) {
        error = run.setupError;
        message = run.setupMessage;
    } else if (!run.line.force && PathExists(path)) {
        error = ErrorCode::IoError;
        message = path + " exists; --force to replace it";
    } else if (const ExportResult exported = ExportEmbeddedImage(run.api); !exported.ok) {
        error = ErrorCode::IoError;
        message = "export failed: " + exported.problem;
    } else if (const FileWrite written = WriteFileAtomically(path, exported.bytes, run.line.force); !written.ok) {
        error = ErrorCode::IoError;
        message = written.alreadyExists ? path + " exists; --force to replace it"
                                        : "cannot write " + path + ": " + written.error;
    } else {
        // Written even when it does not check out, so that it can be looked at.
        check = CheckImage("embedded image", exported.bytes);
        if (!check.ok) {
            error = ErrorCode::ImageRefused;
            message = "exported to " + path + ", but the embedded image is not a valid image: " + check.error;
        } else {
            message = "exported the embedded image, version " + check.image.version + ", " +
                      std::to_string(check.image.bytes.size()) + " bytes, to " + path;
        }
    }
    if (error != ErrorCode::None) {
        run.Error(message);
    } else if (!run.line.json && !run.line.quiet) {
        std::fprintf(run.io.out, "%s\n", message.c_str());
    }
    JsonLine json = JsonHead("export", error, message);
    json.Add("file", path).AddOrNull("imageVersion", check.image.version);
    check.ok ? json.Add("bytes", static_cast<int64_t>(check.image.bytes.size())) : json.AddNull("bytes");
    run.Json(json);
    return ExitStatusOf(error);
}
