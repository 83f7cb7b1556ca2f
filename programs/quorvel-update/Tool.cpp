#include "programs/quorvel-update/Tool.h"

#include <cerrno>

#include "programs/core/HostFiles.h"
#include "programs/core/JsonLine.h"
#include "programs/quorvel-update/Host.h"
#include "programs/quorvel-update/TraceApi.h"
#include "programs/quorvel-update/Words.h"
#include "programs/quorvel-update/Wrap.h"

namespace {

void Say(const ToolIo& io, const std::string& text)
{
    WriteMessage(io.Stderr(), "quorvel-update: ", text);
}

}  // namespace

void ToolRun::Error(const std::string& text) const
{
    Say(io, text);
}

void ToolRun::Note(const std::string& text) const
{
    if (!line.quiet) {
        Error(text);
    }
}

void ToolRun::Json(const JsonLine& json) const
{
    if (line.json) {
        std::fprintf(io.out, "%s\n", json.Text().c_str());
    }
}

namespace {

int Refuse(const std::vector<std::string>& arguments, const ToolIo& io, const std::string& error)
{
    Say(io, error);
    if (WantsJson(arguments)) {
        std::fprintf(io.out, "%s\n", JsonHead(nullptr, ErrorCode::BadArguments, error).Text().c_str());
    } else {
        Say(io, "for the commands and options, run 'quorvel-update help'");
    }
    return kExitUsage;
}

int RunHelp(const ToolRun& run)
{
    // Set in lines that fit 80 columns, as the help is.
    const std::string text = run.line.simFault == "list" && run.line.command != Command::Help
                                 ? WrapMessage("", SimFaultList(), 79, "")
                                 : UsageText(run.line.helpFor, HostSimulates());
    if (run.line.json) {
        run.Json(JsonHead("help", ErrorCode::None, "").Add("text", text));
    } else {
        std::fputs(text.c_str(), run.io.out);
    }
    return kExitSuccess;
}

bool UsesMouse(Command command)
{
    return command == Command::Info || command == Command::Flash;
}

int Dispatch(const ToolRun& run)
{
    switch (run.line.command) {
    case Command::Info: return RunInfo(run);
    case Command::Flash: return RunFlash(run);
    case Command::Check: return RunCheck(run);
    case Command::Export: return RunExport(run);
    case Command::Version: return RunVersion(run);
    case Command::Help:
    case Command::None: return RunHelp(run);
    }
    return kExitUsage;
}

}  // namespace

int RunTool(const std::vector<std::string>& arguments, const ToolIo& io)
{
    const CommandLine line = ParseCommandLine(arguments);
    if (!line.ok) {
        return Refuse(arguments, io, line.error);
    }
    ToolRun run{line, io, {}, false, ErrorCode::None, {}};
    int status = kExitSuccess;
    if (line.command == Command::Help || line.command == Command::None) {
        if (line.command == Command::None && !HostSimulates()) {  // --sim-fault list
            return Refuse(arguments, io, "this build talks to the real mouse and has no simulated faults");
        }
        status = RunHelp(run);
    } else {
        // Only the commands that reach the mouse need a bus; the others run
        // whatever QUORVEL_BUS says.
        if (UsesMouse(line.command)) {
            if (const std::string problem = EnvironmentProblem(); !problem.empty()) {
                return Refuse(arguments, io, problem);
            }
            const HostPrepared prepared = PrepareHost(HostSetup{line.sim, line.simFault, line.simState, io.realClock});
            if (!prepared.ok && prepared.badArguments) {
                return Refuse(arguments, io, prepared.error);
            }
            if (!prepared.ok) {
                run.setupError = ErrorCode::IoError;
                run.setupMessage = prepared.error;
            }
            run.simulated = prepared.simulated;
            if (run.simulated) {
                run.Note("simulated mouse: this run talks to the simulation of the Linux build, not to a USB device");
            }
        }
        // Only a check of a file of its own needs no library.
        LibraryLoad load;
        const bool needsLibrary = line.command != Command::Check || line.path.empty();
        if (run.setupError == ErrorCode::None && needsLibrary && !LoadQuorvelApi(&run.api, &load)) {
            run.setupError = ErrorCode::LibraryMissing;
            run.setupMessage = LoadFaultText(load);
        }
        if (line.verbose && needsLibrary && run.setupError == ErrorCode::None) {
            run.api = TraceApi(run.api, io.Stderr());
        }
        status = Dispatch(run);
    }
    // A result that never reached its reader is no success.
    errno = 0;
    if (std::fflush(io.out) != 0 || std::ferror(io.out)) {
        const int error = errno;
        run.Error("cannot write the result to standard output: " +
                  (error ? ErrnoText(error) : std::string("write error")));
        return status == kExitSuccess ? kExitFailed : status;
    }
    return status;
}
