// The updater as users run it: quorvel-update.exe beside Quorvel.dll under
// Wine, against the device model, with its exit status, its one JSON
// document (--json) and what the mouse holds afterwards checked.
#include <sys/xattr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <utility>

#include "tests/common/JsonObject.h"
#include "tests/wine/sim/Harness.h"
#include "tests/wine/sim/ModelChecks.h"

namespace qvwine {

namespace {

// The document the tool printed; a failure, and an empty map, when stdout
// holds anything but exactly one object.
JsonObject Document(const Outcome& o, Checker& c)
{
    JsonObject doc;
    if (!ParseJsonObject(o.hostOutput, &doc)) {
        c.Fail("stdout is not exactly one JSON document: " + o.hostOutput.substr(0, 600));
        doc.clear();
    }
    return doc;
}

// One key as JSON writes it: a string in quotes, anything else bare.
void Key(Checker& c, const JsonObject& doc, const std::string& key,
         const std::string& expected)
{
    c.Eq("JSON \"" + key + "\"", Shown(doc, key), expected);
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// What every run of the tool shows, whatever its outcome.
void Frame(const Outcome& o, Checker& c, const JsonObject& doc,
           const std::string& command, const std::string& error, int exitCode)
{
    c.Eq("exit code", o.exitCode, exitCode);
    c.Eq("installer calls", static_cast<long long>(o.installs.size()), 0);
    if (doc.empty()) {
        return;
    }
    Key(c, doc, "schema", "1");
    Key(c, doc, "command", Quoted(command));
    Key(c, doc, "ok", error.empty() ? "true" : "false");
    Key(c, doc, "error", error.empty() ? "null" : Quoted(error));
    c.True(doc.count("message") != 0, "JSON has \"message\"");
    // What a log keeps: the tool's version, the DLL's from its VERSIONINFO
    // (none when it cannot be loaded), and the time in UTC.
    Key(c, doc, "toolVersion", Quoted(o.context->projectVersion));
    Key(c, doc, "libraryVersion", error == "library-missing" ? "null" : Quoted(o.context->projectVersion));
    c.True(std::regex_match(Shown(doc, "time"), std::regex("\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\"")),
           "JSON \"time\" is RFC 3339 in UTC: " + Shown(doc, "time"));
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return text;
}

// Where the mouse is: the interface path of the one mouse the Setup API
// lists (any case), or null; the USB keys of the Linux build are null here.
void MousePlace(const Outcome& o, Checker& c, const JsonObject& doc, const std::string& instance)
{
    const std::string expected = instance.empty() ? "null"
                                                  : Lower("\"\\\\?\\usb#" + InstanceId(*o.context, instance) + "#" +
                                                          instance + "#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}\"");
    c.Eq("JSON \"devicePath\" (any case)", Lower(Shown(doc, "devicePath")), expected);
    Key(c, doc, "usbBus", "null");
    Key(c, doc, "usbPortPath", "null");
}

Scenario ToolScenario(const std::string& name, std::vector<std::string> arguments)
{
    Scenario s;
    s.group = "updater";
    s.name = name;
    s.tool = std::move(arguments);
    return s;
}

}  // namespace

void ToolScenarios(std::vector<Scenario>& out)
{
    {
        // A version.dll beside the tool, as a zip unpacked in Downloads may
        // bring one: the tool takes the system's, and shows the DLL's version.
        Scenario s = ToolScenario("version-dll-beside-the-tool-is-not-used", {"--version", "--json"});
        s.besideVersionDouble = true;
        s.env = {{"WINEDLLOVERRIDES", kNativeVersionFirst}};
        s.check = [](const Outcome& o, Checker& c) {
            Frame(o, c, Document(o, c), "version", "", 0);
            PlantedVersionUnused(o, c);
        };
        out.push_back(s);
    }
    // The embedded image in overlapped mode, the image file in blocking mode:
    // the two sources of an image and the two transfer modes.
    for (const bool blocking : {false, true}) {
        Scenario s = ToolScenario(blocking ? "whole-update-blocking" : "whole-update-overlapped",
                                  blocking ? std::vector<std::string>{"flash", "{image}", "--blocking", "--json"}
                                           : std::vector<std::string>{"flash", "--json"});
        s.needsModel = true;
        s.devices = {Mouse()};
        s.check = [](const Outcome& o, Checker& c) {
            const auto doc = Document(o, c);
            Frame(o, c, doc, "flash", "", 0);
            const Bytes image = ReadFileBytes(o.context->image);
            const std::string version = ImageVersion(o.context->image);
            c.True(!version.empty(), "the image file names its version");
            if (!doc.empty()) {
                Key(c, doc, "verified", "true");
                Key(c, doc, "oldVersion", Quoted(kOldVersion));
                Key(c, doc, "newVersion", Quoted(version));
                Key(c, doc, "imageVersion", Quoted(version));
                Key(c, doc, "bytesSent", std::to_string(image.size()));
                Key(c, doc, "chunks", std::to_string((image.size() + kChunk - 1) / kChunk));
                Key(c, doc, "step", "null");
                MousePlace(o, c, doc, "QVSIM1");
            }
            if (const ModelState* m = Model(o, c)) {
                c.Eq("model commits", m->commits, 1);
                c.Eq("model version", m->version, version);
                c.Bytes("model image", m->image, image);
                c.Eq("model refusal", m->lastRefusal, "");
            }
            // Every reply the mouse sent was read.
            c.Eq("bytes left waiting on the in pipe",
                 o.devices.empty() ? -1 : static_cast<long long>(o.devices[0].leftIn.size()), 0);
        };
        out.push_back(s);
    }
    {
        // "/?", as Windows programs take it: the usage of --help, status 0.
        Scenario s = ToolScenario("slash-question-mark", {"/?"});
        s.check = [](const Outcome& o, Checker& c) {
            c.Eq("exit code", o.exitCode, 0);
            c.True(o.hostOutput.rfind("usage: quorvel-update <command> [options]", 0) == 0,
                   "the usage on stdout: " + o.hostOutput.substr(0, 200));
        };
        out.push_back(s);
    }
    {
        Scenario s = ToolScenario("info", {"info", "--json"});
        s.needsModel = true;
        s.devices = {Mouse()};
        s.check = [](const Outcome& o, Checker& c) {
            const auto doc = Document(o, c);
            Frame(o, c, doc, "info", "", 0);
            if (!doc.empty()) {
                Key(c, doc, "devices", "1");
                Key(c, doc, "version", Quoted(kOldVersion));
                Key(c, doc, "writeable", "true");
                MousePlace(o, c, doc, "QVSIM1");
            }
            if (const ModelState* m = Model(o, c)) {
                Untouched(c, *m, kOldVersion);
            }
        };
        out.push_back(s);
    }
    // The write query's 0: the mouse's "no" is an answer, a query never
    // answered a failure of step 3 with its reason, status 1.
    for (const bool answered : {true, false}) {
        Scenario s = ToolScenario(answered ? "info-not-writeable" : "info-write-query-unanswered", {"info", "--json"});
        s.needsModel = true;
        ModelQuirks quirks;
        quirks.writeQueryAnswer = answered ? 0 : -1;
        s.devices = {Mouse(quirks)};
        s.check = [answered](const Outcome& o, Checker& c) {
            const auto doc = Document(o, c);
            Frame(o, c, doc, "info", answered ? "" : "timeout", answered ? 0 : 1);
            if (!doc.empty()) {
                Key(c, doc, "version", Quoted(kOldVersion));
                Key(c, doc, "writeable", answered ? "false" : "null");
                Key(c, doc, "step", answered ? "null" : "\"query-writeable\"");
                const std::string library = Shown(doc, "library");
                c.True(answered ? library == "null" : library.rfind("\"ISsupportedCommand failed with error ", 0) == 0,
                       "JSON \"library\": " + library);
                if (!answered) {
                    Key(c, doc, "message",
                        "\"info failed at step 3, asking whether the mouse takes firmware writes: the mouse did not "
                        "answer within 6 s\"");
                }
            }
            if (const ModelState* m = Model(o, c)) {
                Untouched(c, *m, kOldVersion);
            }
        };
        out.push_back(s);
    }
    {
        Scenario s = ToolScenario("refused-initialisation", {"flash", "--json"});
        s.needsModel = true;
        ModelQuirks quirks;
        quirks.initAnswer = 2;
        s.devices = {Mouse(quirks)};
        s.check = [](const Outcome& o, Checker& c) {
            const auto doc = Document(o, c);
            Frame(o, c, doc, "flash", "refused", 1);
            if (!doc.empty()) {
                Key(c, doc, "verified", "false");
                Key(c, doc, "bytesSent", "0");
                c.True(doc.count("step") && doc.at("step").kind == JsonValue::String,
                       "JSON \"step\" names the step that failed: " + Shown(doc, "step"));
            }
            if (const ModelState* m = Model(o, c)) {
                Untouched(c, *m, kOldVersion);
            }
            // Commands only: no chunk went out after the refusal.
            if (!o.devices.empty()) {
                c.Between("bytes the mouse received", static_cast<long long>(o.devices[0].received.size()),
                          0, 12 * 8);
            }
        };
        out.push_back(s);
    }
    {
        Scenario s = ToolScenario("stall-during-chunks", {"flash", "--json"});
        s.needsModel = true;
        ModelQuirks quirks;
        quirks.stallAfterChunks = 2;
        s.devices = {Mouse(quirks)};
        s.check = [](const Outcome& o, Checker& c) {
            const auto doc = Document(o, c);
            Frame(o, c, doc, "flash", "timeout", 1);
            if (!doc.empty()) {
                Key(c, doc, "verified", "false");
                Key(c, doc, "bytesSent", std::to_string(2 * kChunk));
                c.True(doc.count("step") && doc.at("step").kind == JsonValue::String,
                       "JSON \"step\" names the step that failed: " + Shown(doc, "step"));
                // The library's own account of the write that ran out of time.
                const std::string library = doc.count("library") ? doc.at("library").text : "";
                c.True(library.find("error 996") != std::string::npos,
                       "JSON \"library\" carries the timed-out write's error 996: " +
                           Shown(doc, "library"));
            }
            if (const ModelState* m = Model(o, c)) {
                Untouched(c, *m, kOldVersion);
            }
        };
        out.push_back(s);
    }
    {
        // Ctrl-C during the chunks: the transfer in progress ends, no further
        // chunk goes out, nothing is committed.
        Scenario s = ToolScenario("interrupted-during-chunks", {"flash", "--json"});
        s.needsModel = true;
        s.devices = {Mouse()};
        s.devices[0].interruptAfterChunks = 3;
        s.check = [](const Outcome& o, Checker& c) {
            const auto doc = Document(o, c);
            Frame(o, c, doc, "flash", "interrupted", 130);
            if (!doc.empty()) {
                Key(c, doc, "verified", "false");
                Key(c, doc, "bytesSent", std::to_string(3 * kChunk));
            }
            // The four commands before the data, then the three chunks only.
            if (!o.devices.empty()) {
                c.Eq("bytes the mouse received", static_cast<long long>(o.devices[0].received.size()),
                     static_cast<long long>(4 * 12 + 3 * kChunk));
            }
            if (const ModelState* m = Model(o, c)) {
                Untouched(c, *m, kOldVersion);
            }
        };
        out.push_back(s);
    }
    {
        // A second Ctrl-C while writing ends the program at once, with no
        // document, after one line of what the mouse then needs.
        Scenario s = ToolScenario("interrupted-twice-during-chunks", {"flash", "--json"});
        s.needsModel = true;
        s.devices = {Mouse()};
        s.devices[0].interruptAfterChunks = 3;
        s.devices[0].interruptTwice = true;
        s.check = [](const Outcome& o, Checker& c) {
            c.Eq("exit code", o.exitCode, 130);
            c.Eq("stdout", o.hostOutput, "");
            const std::string line =
                "quorvel-update: ended at once while writing: the mouse keeps its old firmware, but takes "
                "everything sent to it as image data and answers no query until it is unplugged: unplug it, plug "
                "it in again in update mode, then run the update again\n";
            c.True(o.hostErrors.size() >= line.size() &&
                       o.hostErrors.compare(o.hostErrors.size() - line.size(), line.size(), line) == 0,
                   "stderr ends with what the mouse needs: " + o.hostErrors);
            if (const ModelState* m = Model(o, c)) {
                Untouched(c, *m, kOldVersion);
            }
        };
        out.push_back(s);
    }
    {
        Scenario s = ToolScenario("commit-keeps-old-version", {"flash", "--json"});
        s.needsModel = true;
        ModelQuirks quirks;
        quirks.keepsOldVersion = true;
        s.devices = {Mouse(quirks)};
        s.check = [](const Outcome& o, Checker& c) {
            const auto doc = Document(o, c);
            Frame(o, c, doc, "flash", "version-mismatch", 1);
            const std::string version = ImageVersion(o.context->image);
            if (!doc.empty()) {
                Key(c, doc, "verified", "false");
                Key(c, doc, "oldVersion", Quoted(kOldVersion));
                Key(c, doc, "newVersion", Quoted(kOldVersion));
                Key(c, doc, "imageVersion", Quoted(version));
            }
            // The mouse did take the image; only its answer betrays it.
            if (const ModelState* m = Model(o, c)) {
                c.Eq("model commits", m->commits, 1);
                c.Bytes("model image", m->image, ReadFileBytes(o.context->image));
            }
        };
        out.push_back(s);
    }
    {
        // The library would open the first of them: the tool refuses to
        // choose, before anything is written to either.
        Scenario s = ToolScenario("two-mice", {"flash", "--json"});
        s.needsModel = true;
        s.devices = {Mouse(), Mouse()};
        s.devices[1].instance = "QVSIM2";
        s.check = [](const Outcome& o, Checker& c) {
            const auto doc = Document(o, c);
            Frame(o, c, doc, "flash", "several-mice", 1);
            if (!doc.empty()) {
                Key(c, doc, "bytesSent", "0");
                MousePlace(o, c, doc, "");
            }
            c.Eq("devices played", static_cast<long long>(o.devices.size()), 2);
            for (const DeviceRecord& d : o.devices) {
                if (d.model) {
                    Untouched(c, *d.model, kOldVersion);
                }
            }
        };
        out.push_back(s);
    }
    {
        // Quorvel.dll only in the current folder, none beside the tool: the
        // tool must not take a DLL that anyone could put where it is run.
        Scenario s = ToolScenario("library-only-in-current-folder", {"info", "--json"});
        s.toolBesideDll = false;
        s.prepare = [](const Context& x, const fs::path& work) {
            fs::copy_file(x.dll, work / "Quorvel.dll", fs::copy_options::overwrite_existing);
        };
        s.check = [](const Outcome& o, Checker& c) {
            const auto doc = Document(o, c);
            Frame(o, c, doc, "info", "library-missing", 1);
        };
        out.push_back(s);
    }
    // export needs no mouse. A name beyond ASCII reaches the system as it
    // was typed, and the tool's words about it stay UTF-8 on a redirected
    // stdout (only a console gets UTF-16).
    {
        Scenario s = ToolScenario("export-non-ascii-name", {"export", "Gr\xC3\xBC\xC3\x9F" "e.s19"});
        s.check = [](const Outcome& o, Checker& c) {
            c.Eq("exit code", o.exitCode, 0);
            const std::string name = "Gr\xC3\xBC\xC3\x9F" "e.s19";
            c.True(o.hostOutput.find(" bytes, to " + name) != std::string::npos,
                   "stdout names the file in UTF-8: " + o.hostOutput);
            c.Bytes("the file the system has under that name", ReadFileBytes(o.work / name),
                    ReadFileBytes(o.context->image));
        };
        out.push_back(s);
    }
    {
        // The image alone on stdout, byte for byte: no CR before each LF, as
        // the C runtime's text mode would put there.
        Scenario s = ToolScenario("export-to-standard-output", {"export", "-"});
        s.check = [](const Outcome& o, Checker& c) {
            c.Eq("exit code", o.exitCode, 0);
            c.Bytes("stdout", Bytes(o.hostOutput.begin(), o.hostOutput.end()), ReadFileBytes(o.context->image));
            c.True(o.hostErrors.find("bytes, to standard output") != std::string::npos,
                   "stderr has the message: " + o.hostErrors);
        };
        out.push_back(s);
    }
    // A reserved name is a device in every folder and with any extension;
    // the superscript digits one to three are digits there, which Wine
    // does not know.
    for (const auto& [tag, name] : {std::pair<const char*, const char*>{"", "nul.s19"},
                                    {"-with-a-superscript-digit", "COM\xC2\xB9.s19"},
                                    {"-lpt-superscript-three", "lpt\xC2\xB3"}}) {
        Scenario s = ToolScenario(std::string("export-refuses-a-device-name") + tag,
                                  {"export", name, "--force", "--json"});
        s.check = [name = std::string(name)](const Outcome& o, Checker& c) {
            const auto doc = Document(o, c);
            Frame(o, c, doc, "export", "io-error", 1);
            c.True(Shown(doc, "message").find(name + " is a device") != std::string::npos,
                   "JSON \"message\" says it is a device: " + Shown(doc, "message"));
            c.True(!fs::exists(o.work / name), "no file " + name + " was made");
        };
        out.push_back(s);
    }
    {
        // --force keeps what a person set on the file: here its hidden
        // attribute, which Wine keeps in the file's user.DOSATTRIB.
        Scenario s = ToolScenario("export-replaces-keeping-attributes", {"export", "hidden.s19", "--force", "--json"});
        s.prepare = [](const Context&, const fs::path& work) {
            std::ofstream(work / "hidden.s19") << "old";
            if (setxattr((work / "hidden.s19").c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0) {
                std::ofstream(work / "no-xattr");
            }
        };
        s.check = [](const Outcome& o, Checker& c) {
            const auto doc = Document(o, c);
            Frame(o, c, doc, "export", "", 0);
            c.Bytes("hidden.s19", ReadFileBytes(o.work / "hidden.s19"), ReadFileBytes(o.context->image));
            if (!fs::exists(o.work / "no-xattr")) {
                char attributes[32] = {};
                const ssize_t n = getxattr((o.work / "hidden.s19").c_str(), "user.DOSATTRIB", attributes,
                                           sizeof attributes - 1);
                const long value = n > 0 ? std::strtol(attributes, nullptr, 16) : 0;
                c.True((value & 0x2) != 0, "still hidden: user.DOSATTRIB " + std::string(attributes));
            }
            // Neither the new image's temporary nor the old file's backup is left beside it.
            for (const auto& entry : fs::directory_iterator(o.work)) {
                const std::string file = entry.path().filename().string();
                c.True(file == "hidden.s19" || file.rfind("hidden.s19", 0) != 0, "left beside it: " + file);
            }
        };
        out.push_back(s);
    }
    // No mouse: the tool tells how an administrator installs the driver
    // beforehand, with the INF of the system it runs on; under WOW64 that is
    // the only way, as the library cannot install the 64-bit driver itself.
    for (const bool info : {false, true}) {
        Scenario s = ToolScenario(info ? "no-mouse-info" : "no-mouse-flash",
                                  {info ? "info" : "flash", "--json"});
        s.check = [info](const Outcome& o, Checker& c) {
            const auto doc = Document(o, c);
            Frame(o, c, doc, info ? "info" : "flash", "no-mouse", 1);
            if (info && !doc.empty()) {
                Key(c, doc, "devices", "0");
            }
            if (!doc.empty()) {
                MousePlace(o, c, doc, "");
            }
            const std::string inf = o.context->Wow64() ? "bulknelta64.inf" : "bulknelta32.inf";
            for (const std::string& word : {std::string("pnputil /add-driver"), inf}) {
                c.True(o.hostErrors.find(word) != std::string::npos, "stderr names " + word);
            }
        };
        out.push_back(s);
    }
}

}  // namespace qvwine
