/*
 * Takes the updater from its arguments to an exit status. RunTool parses them, answers help and
 * the fault list, prepares the host, loads the library and hands over to one command. Messages go
 * to io.err, while requested output goes to io.out.
 */
#include "tools/quorvel-update/Tool.h"

#include "tools/quorvel-update/Host.h"
#include "tools/quorvel-update/JsonLine.h"

void Say(const ToolIo& io, const std::string& text)
{
    std::fprintf(io.err, "quorvel-update: %s\n", text.c_str());
}

void PrintJson(const ToolIo& io, const std::string& line)
{
    std::fprintf(io.out, "%s\n", line.c_str());
    // Flushed at once, so that a program reading through a pipe gets the line without waiting for
    // exit.
    std::fflush(io.out);
}

int RunTool(const std::vector<std::string>& arguments, const ToolIo& io)
{
    const CommandLine line = ParseCommandLine(arguments);
    if (!line.ok) {
        Say(io, line.error);
        std::fputs(UsageText(Command::None, HostSimulates()).c_str(), io.err);
        return kExitUsage;
    }
    if (line.help) {
        std::fputs(UsageText(line.command, HostSimulates()).c_str(), io.out);
        return kExitSuccess;
    }
    // Answered before the host and the library are touched, so the list needs neither.
    if (line.simFault == "list") {
        if (!HostSimulates()) {
            Say(io, "this build talks to the real mouse and has no simulated faults");
            return kExitUsage;
        }
        std::fputs(SimFaultList().c_str(), io.out);
        return kExitSuccess;
    }
    std::string error;
    // A refused host option ends as a usage error before the library is loaded.
    if (!PrepareHost(HostSetup{line.simFault, io.realClock}, &error)) {
        Say(io, error);
        return kExitUsage;
    }
    QuorvelApi api;
    if (!LoadQuorvelApi(&api, &error)) {
        Say(io, error);
        // With JSON asked for, the error goes out twice: as words on io.err and as an object on
        // io.out.
        if (line.json) {
            PrintJson(io, JsonLine().Add("ok", false).Add("error", error).Text());
        }
        return kExitFailed;
    }
    switch (line.command) {
    case Command::Info:
        return RunInfo(line, api, io);
    case Command::Flash:
        return RunFlash(line, api, io);
    case Command::Export:
        return RunExport(line, api, io);
    case Command::None:
        break;
    }
    return kExitUsage;
}
