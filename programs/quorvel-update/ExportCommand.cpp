#include "programs/core/FirmwareImage.h"
#include "programs/core/HostFiles.h"
#include "programs/core/JsonLine.h"
#include "programs/core/Procedure.h"
#include "programs/quorvel-update/Tool.h"
#include "programs/quorvel-update/Words.h"

namespace {

// "-": standard output, which --json keeps for its document (CommandLine.cpp).
constexpr const char* kStandardOutput = "-";

// A write to `path` (a file's name, or "standard output") that did not
// happen, in words and as its error code.
ErrorCode Refusal(const FileWrite& written, const std::string& path, std::string* message)
{
    if (written.alreadyExists) {
        *message = path + " exists; --force to replace it";
        return ErrorCode::Exists;
    }
    if (!written.notAFile.empty()) {
        *message = path + " is " + written.notAFile +
                   "; export writes a new file or, with --force, replaces a regular file, never anything else";
    } else {
        *message = "cannot write " + path + ": " + written.error;
    }
    return ErrorCode::IoError;
}

}  // namespace

int RunExport(const ToolRun& run)
{
    const std::string path = run.line.path.empty() ? "temp.bin" : run.line.path;
    const bool toStdout = path == kStandardOutput;
    const std::string where = toStdout ? "standard output" : path;
    ErrorCode error = ErrorCode::None;
    std::string message;
    ImageCheck check;
    // Told before the image is fetched; the write looks again.
    FileWrite target;
    target.ok = true;
    if (!toStdout) {
        target = CheckWriteTarget(path, run.line.force);
    }
    if (run.setupError != ErrorCode::None) {
        error = run.setupError;
        message = run.setupMessage;
    } else if (toStdout && run.io.outTerminal) {
        // 260 kB of records scrolling past help no one, and an image that is
        // no valid one may hold any byte at all.
        error = ErrorCode::BadArguments;
        message = "standard output is a terminal: export - is for a pipe or a file (export - > FILE, or export FILE)";
    } else if (!target.ok) {
        error = Refusal(target, path, &message);
    } else if (const ExportResult exported = ExportEmbeddedImage(run.api); !exported.ok) {
        error = ErrorCode::IoError;
        message = "export failed: " + ExportFaultText(exported);
    } else if (const FileWrite written = toStdout ? WriteStreamBytes(run.io.out, exported.bytes)
                                                  : WriteFileAtomically(path, exported.bytes, run.line.force);
               !written.ok) {
        error = Refusal(written, where, &message);
    } else {
        // Written even when it does not check out, so that it can be looked at.
        check = CheckImage("embedded image", exported.bytes);
        if (!check.ok) {
            error = ErrorCode::ImageRefused;
            message = "exported to " + where +
                      ", but the embedded image is not a valid image: " + ImageFaultText(check.fault);
        } else {
            message = "exported the embedded image, version " + check.image.version + ", " +
                      std::to_string(check.image.bytes.size()) + " bytes, to " + where;
        }
    }
    if (error != ErrorCode::None) {
        run.Error(message);
    } else if (toStdout) {
        run.Note(message);  // standard output holds the image alone
    } else if (!run.line.json && !run.line.quiet) {
        std::fprintf(run.io.out, "%s\n", message.c_str());
    }
    JsonLine json = JsonHead("export", error, message);
    json.Add("file", path).AddOrNull("imageVersion", check.image.version);
    check.ok ? json.Add("bytes", static_cast<int64_t>(check.image.bytes.size())) : json.AddNull("bytes");
    run.Json(json);
    return ExitStatusOf(error);
}
