#include "programs/core/FailureFacts.h"
#include "programs/core/FirmwareImage.h"
#include "programs/core/JsonLine.h"
#include "programs/core/Procedure.h"
#include "programs/quorvel-update/Host.h"
#include "programs/quorvel-update/MouseIdentity.h"
#include "programs/quorvel-update/Tool.h"
#include "programs/quorvel-update/Words.h"

int RunInfo(const ToolRun& run)
{
    const CommandLine& line = run.line;
    const bool setUp = run.setupError == ErrorCode::None;
    // Before the library opens it: the mouse as it is listed now.
    const MouseIdentity identity = setUp ? IdentifyMouse(run.simulated) : MouseIdentity{};
    const DeviceInfo info = setUp ? ReadDeviceInfo(run.api, line.blocking) : DeviceInfo{};
    const char* mode = line.blocking ? "blocking" : "overlapped";
    // Kept when a later step failed: what the mouse runs, said with the failure.
    const std::string version = info.version > 0.0 ? VersionAsShown(info.version, "") : "";
    ErrorCode error = run.setupError;
    std::string message = run.setupMessage;
    if (!setUp) {
        run.Error(message);
    } else if (!info.ok) {
        const FailureFacts facts = ClassifyFailure(info.failure, line.blocking);
        error = facts.code;
        message = InfoFailureText(info.failure, facts);
        run.Error(message);
        if (const std::string detail = DetailText(info.failure, facts); !detail.empty()) {
            run.Error(detail);
        }
        if (!version.empty()) {
            run.Error("firmware version: " + version);
        }
        if (const std::string advice = InfoAdviceText(info.failure, facts); !advice.empty()) {
            run.Error(advice);
        }
        const FailureCause cause = CauseOf(info.failure.problem);
        const bool notReached = cause == FailureCause::NoMouse || cause == FailureCause::ConnectFailed;
        const std::string advice = notReached && !run.simulated ? NoMouseAdvice(false) : "";
        if (!advice.empty()) {
            run.Error(advice);
        }
    } else if (!line.json) {
        std::fprintf(run.io.out, "firmware version: %s\ntakes firmware writes: %s\nmice in update mode: %d%s\nconnection: %s\n",
                     version.c_str(), info.writeable ? "yes" : "no", info.devices,
                     info.devices > 1 ? " (this is the first; flash refuses until only one is connected)" : "", mode);
    }
    JsonLine json = JsonHead("info", error, message);
    json.Add("simulated", run.simulated).Add("mode", mode);
    info.devices >= 0 ? json.Add("devices", static_cast<int64_t>(info.devices)) : json.AddNull("devices");
    json.AddOrNull("version", version);
    info.ok ? json.Add("writeable", info.writeable != 0) : json.AddNull("writeable");
    info.ok || !setUp ? json.AddNull("step") : json.Add("step", FactsOf(info.failure.step).key);
    json.AddOrNull("library", info.ok ? "" : info.failure.libraryMessage);
    AddMouseIdentity(&json, identity);
    run.Json(json);
    return ExitStatusOf(error);
}
