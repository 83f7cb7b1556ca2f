/*
 * Reads the state of the connected mouse once through ReadDeviceInfo and prints it, either as text
 * or as one JSON object. The JSON is built up on both the failing and the succeeding route, and
 * printed when asked for.
 */
#include "tools/quorvel-update/FirmwareImage.h"
#include "tools/quorvel-update/JsonLine.h"
#include "tools/quorvel-update/Procedure.h"
#include "tools/quorvel-update/Tool.h"

int RunInfo(const CommandLine& line, const QuorvelApi& api, const ToolIo& io)
{
    const DeviceInfo info = ReadDeviceInfo(api, line.blocking);
    const char* mode = line.blocking ? "blocking" : "overlapped";
    JsonLine json;
    json.Add("command", "info").Add("ok", info.ok).Add("mode", mode);
    if (!info.ok) {
        // The messages are passed to Say even with --json, so the failure is told in words as well
        // as in the JSON object.
        Say(io, "info failed at step " + std::to_string(StepNumber(info.failure.step)) + ", " +
                    StepDescription(info.failure.step) + ": " + info.failure.problem);
        if (!info.failure.libraryMessage.empty()) {
            Say(io, "library message: " + info.failure.libraryMessage);
        }
        json.Add("step", StepKey(info.failure.step)).Add("error", info.failure.problem);
        json.Add("library", info.failure.libraryMessage);
        if (line.json) {
            PrintJson(io, json.Text());
        }
        return kExitFailed;
    }
    const std::string version = VersionText(info.version);
    json.Add("version", version).Add("writeable", info.writeable != 0);
    // A negative count means it is not known. The field is then left out of the JSON, as is the
    // matching line of the text, so readers must not expect it.
    if (info.devices >= 0) {
        json.Add("devices", static_cast<int64_t>(info.devices));
    }
    if (line.json) {
        PrintJson(io, json.Text());
    } else {
        std::fprintf(io.out, "firmware version: %s\ntakes firmware writes: %s\nconnection: %s\n",
                     version.c_str(), info.writeable ? "yes" : "no", mode);
        if (info.devices >= 0) {
            std::fprintf(io.out, "mice in update mode: %d\n", info.devices);
        }
    }
    return kExitSuccess;
}
