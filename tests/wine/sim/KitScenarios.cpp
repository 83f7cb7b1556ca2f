// The update library as a host in C uses it: QuorvelUpdate.dll and Quorvel.dll
// in the host's folder under Wine, or together in a folder on PATH; a whole
// update against the device model, a stop, a commit the mouse does not keep,
// and a folder without Quorvel.dll.
#include <map>
#include <sstream>
#include <string>

#include "tests/wine/sim/Harness.h"
#include "tests/wine/sim/ModelChecks.h"

namespace qvwine {

namespace {

// The host's first line, key=value pairs; empty, and a failure, without one.
std::map<std::string, std::string> HostFields(const Outcome& o, Checker& c)
{
    std::map<std::string, std::string> fields;
    std::istringstream line(o.hostOutput.substr(0, o.hostOutput.find('\n')));
    for (std::string pair; line >> pair;) {
        const size_t equals = pair.find('=');
        if (equals != std::string::npos) {
            fields[pair.substr(0, equals)] = pair.substr(equals + 1);
        }
    }
    c.True(fields.count("error") != 0, "the host printed its outcome: " + o.hostOutput.substr(0, 600));
    return fields;
}

void Field(Checker& c, const std::map<std::string, std::string>& fields, const std::string& key,
           const std::string& expected)
{
    const auto found = fields.find(key);
    c.Eq(key, found == fields.end() ? "(absent)" : found->second, expected);
}

// The second line, without its line end (CR LF from the host's text-mode stdout).
std::string Sentence(const Outcome& o)
{
    const size_t first = o.hostOutput.find('\n');
    std::string line = first == std::string::npos ? "" : o.hostOutput.substr(first + 1);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line;
}

Scenario KitScenario(const std::string& name, std::vector<std::string> arguments)
{
    Scenario s;
    s.group = "kit";
    s.name = name;
    s.kit = true;
    s.tool = std::move(arguments);
    return s;
}

}  // namespace

void KitScenarios(std::vector<Scenario>& out)
{
    // The library's own image in overlapped mode, the file in blocking mode.
    for (const bool blocking : {false, true}) {
        Scenario s = KitScenario(blocking ? "whole-update-file-blocking" : "whole-update-embedded",
                                 blocking ? std::vector<std::string>{"{image}", "--blocking"}
                                          : std::vector<std::string>{"embedded"});
        s.needsModel = true;
        s.devices = {Mouse()};
        s.check = [](const Outcome& o, Checker& c) {
            const auto fields = HostFields(o, c);
            const Bytes image = ReadFileBytes(o.context->image);
            const std::string version = ImageVersion(o.context->image);
            const std::string chunks = std::to_string((image.size() + kChunk - 1) / kChunk);
            c.Eq("exit code", o.exitCode, 0);
            Field(c, fields, "error", "none");
            Field(c, fields, "end", "updated");
            Field(c, fields, "verified", "1");
            Field(c, fields, "devices", "1");
            Field(c, fields, "old", kOldVersion);
            Field(c, fields, "new", version);
            Field(c, fields, "sent", std::to_string(image.size()));
            Field(c, fields, "acknowledged", chunks);
            Field(c, fields, "library", o.context->projectVersion);
            c.Eq("sentence", Sentence(o), "firmware updated: version " + std::string(kOldVersion) + " -> " + version);
            if (const ModelState* m = Model(o, c)) {
                c.Eq("model commits", m->commits, 1);
                c.Eq("model version", m->version, version);
                c.Bytes("model image", m->image, image);
            }
        };
        out.push_back(s);
    }
    {
        // Stopped once two chunks were acknowledged: the third is never sent.
        Scenario s = KitScenario("stop-after-two-chunks", {"{image}", "--stop-after", "2"});
        s.needsModel = true;
        s.devices = {Mouse()};
        s.check = [](const Outcome& o, Checker& c) {
            const auto fields = HostFields(o, c);
            c.Eq("exit code", o.exitCode, 1);
            Field(c, fields, "error", "interrupted");
            Field(c, fields, "end", "stopped");
            Field(c, fields, "step", "write-chunk");
            Field(c, fields, "chunk", "3");
            Field(c, fields, "mouse", "taking-data");
            Field(c, fields, "advice", "replug");
            Field(c, fields, "sent", std::to_string(2 * kChunk));
            if (const ModelState* m = Model(o, c)) {
                Untouched(c, *m, kOldVersion);
            }
        };
        out.push_back(s);
    }
    {
        // Acknowledged, but the mouse goes on reporting its old version: no success.
        ModelQuirks quirks;
        quirks.keepsOldVersion = true;
        Scenario s = KitScenario("commit-not-kept", {"embedded"});
        s.needsModel = true;
        s.devices = {Mouse(quirks)};
        s.check = [](const Outcome& o, Checker& c) {
            const auto fields = HostFields(o, c);
            c.Eq("exit code", o.exitCode, 1);
            Field(c, fields, "error", "version-mismatch");
            Field(c, fields, "verified", "0");
            Field(c, fields, "step", "check-new-version");
            Field(c, fields, "mouse", "kept-its-firmware");
            Field(c, fields, "advice", "check-image");
        };
        out.push_back(s);
    }
    {
        // The update library found on PATH, far from the host: it takes the
        // Quorvel.dll of its own folder, not of the program's.
        Scenario s = KitScenario("libraries-apart-from-the-host", {"embedded"});
        s.needsModel = true;
        s.toolBesideDll = false;
        s.kitLibrariesApart = true;
        s.devices = {Mouse()};
        s.check = [](const Outcome& o, Checker& c) {
            const auto fields = HostFields(o, c);
            c.Eq("exit code", o.exitCode, 0);
            Field(c, fields, "error", "none");
            Field(c, fields, "verified", "1");
            if (const ModelState* m = Model(o, c)) {
                c.Eq("model commits", m->commits, 1);
            }
        };
        out.push_back(s);
    }
    {
        // Quorvel.dll only in the current folder, which a search by name
        // would take: the update library loads its own folder's or none.
        Scenario s = KitScenario("no-quorvel-dll-beside", {"embedded"});
        s.toolBesideDll = false;
        s.devices = {Mouse()};
        s.prepare = [](const Context& context, const fs::path& work) {
            fs::copy_file(context.dll, work / "Quorvel.dll", fs::copy_options::overwrite_existing);
        };
        s.check = [](const Outcome& o, Checker& c) {
            const auto fields = HostFields(o, c);
            c.Eq("exit code", o.exitCode, 1);
            Field(c, fields, "error", "library-missing");
            Field(c, fields, "end", "not-run");
            const std::string sentence = Sentence(o);
            c.True(sentence.find("cannot load ") == 0 && sentence.find("\\app\\Quorvel.dll") != std::string::npos,
                   "the sentence names the DLL by its full path in the host's folder: " + sentence);
            if (const ModelState* m = Model(o, c)) {
                Untouched(c, *m, kOldVersion);
            }
        };
        out.push_back(s);
    }
}

}  // namespace qvwine
