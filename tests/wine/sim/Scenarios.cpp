// The scenarios, grouped as ctest runs them. Each names the host's steps, what
// the simulated devices do, and what must come out: the host's results, the
// bytes on the wire, the installer double's record.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/wine/sim/Harness.h"

namespace qvwine {

namespace {

Scenario Named(std::string group, std::string name)
{
    Scenario s;
    s.group = std::move(group);
    s.name = std::move(name);
    return s;
}

// ---- Devices and their turns

Turn Answer(Bytes reply, int afterMs = 0)
{
    return {12, {{std::move(reply), afterMs}}};
}

Turn Silent(size_t take = 12)
{
    return {take, {}};
}

DeviceSetup Device(std::vector<Turn> turns, std::string instance = "QVSIM1")
{
    DeviceSetup d;
    d.instance = std::move(instance);
    d.turns = std::move(turns);
    return d;
}

// The blocks the library must send, byte for byte as the wire carries them,
// written out rather than built, so that a mistake in Block() cannot hide one.
const Bytes kVersionCommand = {0x01, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0, 0, 0};
const Bytes kWriteableQuery = {0x02, 0, 0, 0, 0x06, 0, 0, 0, 0, 0, 0, 0};
const Bytes kInitFw7And9 = {0x14, 0, 0, 0, 0x09, 0, 0, 0, 0x07, 0, 0, 0};
const Bytes kInitWrite100And3 = {0x06, 0, 0, 0, 0x03, 0, 0, 0, 0x64, 0, 0, 0};
const Bytes kUpdateCommand = {0x15, 0, 0, 0, 0x00, 0x0C, 0, 0, 0, 0, 0, 0};

// ---- Connection modes: how a scenario connects, and how many steps it takes.

struct Mode {
    std::string name;
    std::vector<std::string> connect;
    bool overlapped;
    bool counts;  // QueryNumberOfDevices first, then ConnectToTheDevice
};

const Mode kOverlapped = {"overlapped", {"get"}, true, false};
const Mode kOverlappedConnect = {"overlapped-connect", {"count", "connect:1"}, true, true};
const Mode kBlocking = {"blocking", {"count", "connect:0"}, false, true};
const Mode kModes[] = {kOverlapped, kBlocking};
// Both ways of an overlapped connect, for the connect scenarios.
const Mode kConnectModes[] = {kOverlapped, kOverlappedConnect, kBlocking};

// Builds a step list and hands out the index of each step.
class Steps {
public:
    int Add(const std::string& step)
    {
        list_.push_back(step);
        return static_cast<int>(list_.size());
    }
    // The mode's connect steps; returns the index of the one that connects.
    int Connect(const Mode& mode)
    {
        int last = 0;
        for (const std::string& s : mode.connect) {
            last = Add(s);
        }
        return last;
    }
    const std::vector<std::string>& List() const { return list_; }

private:
    std::vector<std::string> list_;
};

// The connect steps of a mode succeeded (one device listed).
void Connected(const Outcome& o, Checker& c, const Mode& mode, int connectStep)
{
    if (mode.counts) {
        c.Result(o, connectStep - 1, 1);  // QueryNumberOfDevices
    }
    c.Result(o, connectStep, 1);
}

std::string Str(long long v)
{
    return std::to_string(v);
}

std::string StepName(const Outcome& o, int step)
{
    return "step " + Str(step) + " " + o.At(step).name;
}

void Ms(const Outcome& o, Checker& c, int step, long long low, long long high)
{
    c.Between(StepName(o, step) + " duration (ms)", o.At(step).end.Int("ms"), low, high);
}

void Wire(const Outcome& o, Checker& c, size_t device, const Bytes& expected)
{
    if (device >= o.devices.size()) {
        c.Fail("no record of device " + Str(static_cast<long long>(device)));
        return;
    }
    c.Bytes(o.devices[device].instance + " received", o.devices[device].received, expected);
}

void LeftWaiting(const Outcome& o, Checker& c, size_t device, const Bytes& expected)
{
    if (device < o.devices.size()) {
        c.Bytes(o.devices[device].instance + " bytes left waiting on the in pipe",
                o.devices[device].leftIn, expected);
    }
}

// Nothing installed, and newdev.dll never loaded: not imported at load, not
// loaded before an installation needs it.
void NoInstall(const Outcome& o, Checker& c)
{
    c.Eq("installer calls", static_cast<long long>(o.installs.size()), 0);
    c.Eq("newdev.dll loads", static_cast<long long>(o.newdevLoads.size()), 0);
}

// The double was loaded once, from the system folder, however many
// installations there were.
void NewdevFromTheSystemFolder(const Outcome& o, Checker& c)
{
    c.Eq("newdev.dll loads", static_cast<long long>(o.newdevLoads.size()), 1);
    for (const Fields& load : o.newdevLoads) {
        std::string module = load.Str("module");
        std::transform(module.begin(), module.end(), module.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        c.Eq("newdev.dll loaded from", module, "c:\\windows\\system32\\newdev.dll");
    }
}

std::string HardwareId(const Context& x)
{
    return "USB\\VID_" + x.vid + "&PID_" + x.pid;
}

std::string InterfacePath(const Context& x, const std::string& instance)
{
    std::string path = "\\\\?\\usb#" + InstanceId(x, instance) + "#" + instance +
                       "#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}";
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return path;
}

// The one installer call a connect without an out pipe makes.
void InstalledOnce(const Outcome& o, Checker& c)
{
    c.Eq("installer calls", static_cast<long long>(o.installs.size()), 1);
    if (o.installs.empty()) {
        return;
    }
    const Fields& call = o.installs[0];
    c.Eq("installer parent window", call.Str("parent"), "0x0");
    c.Eq("installer hardware ID", call.Str("hwid"), HardwareId(*o.context));
    c.Eq("installer INF (full path, in the folder of Quorvel.dll, chosen by WOW64)",
         call.Str("inf"), InfPath(*o.context));
    c.Eq("installer flags (INSTALLFLAG_FORCE)", call.Int("flags"), 1);
    c.Eq("installer given a place for the restart flag", call.Int("reboot"), 1);
    NewdevFromTheSystemFolder(o, c);
}

// The offset of the DLL's stack guard from its base, from the symbols of its
// debug file, in guard-offset.txt for the host's guard and smash steps.
void WriteGuardOffset(const Context& x, const fs::path& work)
{
    const std::string command = "i686-w64-mingw32-nm '" + x.dll.string() + ".debug'";
    FILE* nm = popen(command.c_str(), "r");
    unsigned long long guard = 0;
    unsigned long long base = 0;
    char line[512];
    while (nm && std::fgets(line, sizeof line, nm)) {
        unsigned long long value = 0;
        char kind = 0;
        char name[256] = {};
        if (std::sscanf(line, "%llx %c %255s", &value, &kind, name) == 3) {
            const std::string symbol = name;
            guard = symbol == "___stack_chk_guard" ? value : guard;
            base = symbol == "__image_base__" ? value : base;
        }
    }
    if (nm) {
        pclose(nm);
    }
    if (base && guard > base) {
        std::ofstream(work / "guard-offset.txt") << std::hex << guard - base << "\n";
    }
}

// The value of "key=" in the line of the child's that starts with `head`; ""
// without that line or key.
std::string ChildValue(const Outcome& o, int step, const std::string& head, const std::string& key)
{
    for (const Fields& item : o.At(step).Items("child")) {
        const std::string line = item.Str("line");
        const size_t at = line.find(" " + key + "=");
        if (line.rfind(head + " ", 0) == 0 && at != std::string::npos) {
            const size_t from = at + key.size() + 2;
            return line.substr(from, line.find(' ', from) - from);
        }
    }
    return "";
}

// ---- module: the DLL as a file and a loaded image

void ModuleScenarios(std::vector<Scenario>& out)
{
    {
        Scenario s = Named("module", "export-and-import-tables");
        s.steps = {"lasterror", "exports", "imports"};
        s.check = [](const Outcome& o, Checker& c) {
            c.NullMessage(o, 1);
            const Fields& table = o.At(2).end;
            c.Eq("export table's DLL name", table.Str("dll"), "Quorvel.dll");
            c.Eq("ordinal base", table.Int("base"), 1);
            c.Eq("exported functions", table.Int("functions"), 12);
            c.Eq("exported names", table.Int("names"), 12);
            c.Eq("machine (i386)", table.Int("machine"), 0x14C);
            // The header's twelve functions, numbered in alphabetical order from 1.
            std::vector<std::string> names = {
                "ConnectToTheDevice", "ExportFile",        "GetFirmwareVersion",
                "GetLastErrorMessage", "GetTheDevice",     "InitWriteFirmware",
                "IsWriteable",        "QueryNumberOfDevices", "ReadFirmware",
                "SendInitFWCommand",  "UpdateFirmware",    "WriteFirmware"};
            std::sort(names.begin(), names.end());
            const std::vector<Fields> exports = o.At(2).Items("export");
            c.Eq("names in the export table", static_cast<long long>(exports.size()), 12);
            for (size_t i = 0; i < exports.size() && i < names.size(); ++i) {
                const Fields& e = exports[i];
                const std::string what = "export " + e.Str("name");
                c.Eq("export name " + Str(static_cast<long long>(i)), e.Str("name"), names[i]);
                c.Eq(what + " ordinal", e.Int("ordinal"), static_cast<long long>(i) + 1);
                c.Eq(what + " found by name", e.Int("byname"), 1);
                c.Eq(what + ": by ordinal the same address as by name", e.Int("sameasordinal"), 1);
                c.Eq(what + ": the address the table holds", e.Int("sameastable"), 1);
            }
            // As tools/check-dll.sh: these three system DLLs only; newdev.dll
            // is loaded from the system folder when a driver is installed.
            const std::vector<std::string> system = {"kernel32.dll", "setupapi.dll",
                                                     "msvcrt.dll"};
            std::vector<std::string> imported;
            for (const Fields& i : o.At(3).Items("import")) {
                std::string dll = i.Str("dll");
                std::transform(dll.begin(), dll.end(), dll.begin(),
                               [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
                imported.push_back(dll);
                c.True(std::find(system.begin(), system.end(), dll) != system.end(),
                       "imports a DLL other than KERNEL32, SETUPAPI and msvcrt: " + i.Str("dll"));
            }
            for (const char* needed : {"kernel32.dll", "setupapi.dll"}) {
                c.True(std::find(imported.begin(), imported.end(), needed) != imported.end(),
                       std::string("does not import ") + needed);
            }
            c.Eq("delay-load imports", o.At(3).end.Int("delayed"), 0);
        };
        out.push_back(s);
    }
    {
        Scenario s = Named("module", "image-resource-and-version-info");
        s.steps = {"resource", "versioninfo"};
        s.check = [](const Outcome& o, Checker& c) {
            const Bytes image = ReadFileBytes(o.context->image);
            c.True(!image.empty(), "the embedded image file is readable");
            const Fields& r = o.At(1).end;
            c.Eq("resource S19/104 found", r.Int("found"), 1);
            c.Eq("resource language entries", r.Int("languages"), 1);
            c.Eq("resource size", r.Int("size"), static_cast<long long>(image.size()));
            c.Eq("resource copied out", r.Int("saved"), 1);
            c.Bytes("resource bytes", ReadFileBytes(o.work / "resource.bin"), image);

            const std::string version = o.context->projectVersion;
            const Fields& v = o.At(2).end;
            c.Eq("VERSIONINFO found", v.Int("found"), 1);
            c.Eq("FILEVERSION", v.Str("fileversion"), version + ".0");
            c.Eq("PRODUCTVERSION", v.Str("productversion"), version + ".0");
            c.Eq("fixed-info signature", v.Int("signature"), 0xFEEF04BD);
            c.Eq("FILETYPE (VFT_DLL)", v.Int("filetype"), 2);
            c.Eq("FILEOS (VOS_NT_WINDOWS32)", v.Int("fileos"), 0x40004);
            c.Eq("translation language", v.Int("language"), 0x409);
            c.Eq("translation code page", v.Int("codepage"), 1200);
            std::map<std::string, std::string> strings;
            for (const Fields& f : o.At(2).Items("string")) {
                strings[f.Str("name")] = f.Str("value");
            }
            c.Eq("FileVersion string", strings["FileVersion"], version);
            c.Eq("ProductVersion string", strings["ProductVersion"], version);
            c.Eq("OriginalFilename", strings["OriginalFilename"], "Quorvel.dll");
            c.Eq("InternalName", strings["InternalName"], "Quorvel");
            c.Eq("ProductName", strings["ProductName"], "Quorvel");
            c.True(!strings["CompanyName"].empty(), "CompanyName is set");
            c.True(!strings["FileDescription"].empty(), "FileDescription is set");
        };
        out.push_back(s);
    }

    // ExportFile in the current folder (the scenario's work folder).
    struct ExportCase {
        const char* name;
        std::function<void(const Context&, const fs::path&)> prepare;
        long long result;
    };
    const ExportCase cases[] = {
        {"export-file-writes-temp-bin", nullptr, 1},
        {"export-file-replaces-a-longer-file",
         [](const Context& context, const fs::path& work) {
             std::ofstream(work / "temp.bin", std::ios::binary)
                 << std::string(fs::file_size(context.image) + 4096, 'x');
         },
         1},
        {"export-file-refused-by-a-folder-named-temp-bin",
         [](const Context&, const fs::path& work) {
             fs::create_directory(work / "temp.bin");
             std::ofstream(work / "temp.bin" / "inside") << "kept\n";
         },
         0},
    };
    for (const ExportCase& e : cases) {
        Scenario s = Named("module", e.name);
        s.steps = {"export", "lasterror", "export"};
        s.prepare = e.prepare;
        const long long expected = e.result;
        s.check = [expected](const Outcome& o, Checker& c) {
            c.Result(o, 1, expected);
            c.Result(o, 3, expected);  // the same again: nothing left behind by the first
            c.NullMessage(o, 2);       // ExportFile records no message
            const fs::path temp = o.work / "temp.bin";
            if (expected == 1) {
                c.Bytes("temp.bin", ReadFileBytes(temp), ReadFileBytes(o.context->image));
            } else {
                c.True(fs::is_directory(temp), "the folder temp.bin is still there");
                c.True(fs::exists(temp / "inside"), "the folder's content is untouched");
            }
        };
        out.push_back(s);
    }

    // The library's own stack guard, seeded in each process: an overrun of one
    // of its frames, its copies of the guard on the stack changed while
    // GetFirmwareVersion waits for the device, ends the process with the
    // fast-fail status (STATUS_STACK_BUFFER_OVERRUN) before the export returns.
    {
        Scenario s = Named("module", "stack-overrun-ends-the-process");
        s.devices = {Device({Answer(VersionReply("1.05"), 300)})};
        s.prepare = WriteGuardOffset;
        s.steps = {"guard:guard-offset.txt",
                   "child:get|guard:guard-offset.txt|smash:guard-offset.txt"};
        s.check = [](const Outcome& o, Checker& c) {
            c.Eq("the guard found", o.At(1).end.Int("found"), 1);
            const Fields& child = o.At(2).end;
            c.Eq("the child started", child.Int("started"), 1);
            c.Eq("the child ended", child.Int("ended"), 1);
            c.Eq("the child's exit code (STATUS_STACK_BUFFER_OVERRUN)", child.Int("exitcode"),
                 0xC0000409);
            c.Eq("the child connected", ChildValue(o, 2, "end 1 get", "result"), "1");
            const std::string guard = ChildValue(o, 2, "end 2 guard", "value");
            c.True(!guard.empty(), "the child printed its guard");
            c.True(guard != o.At(1).end.Str("value"),
                   "the guard differs between two processes: " + guard);
            c.Eq("the overrun began", ChildValue(o, 2, "item 3 smashing", "guard"), guard);
            c.Eq("GetFirmwareVersion's result (none: it never returned)",
                 ChildValue(o, 2, "end 3 smash", "result"), "");
            Wire(o, c, 0, kVersionCommand);
        };
        out.push_back(s);
    }

    // Unloaded by FreeLibrary, as the window does after a re-plug, the library
    // leaves nothing holding the mouse's pipes; loaded again it connects
    // afresh. The look while connected shows that the probe sees the host.
    for (const Mode& mode : kModes) {
        Scenario s = Named("module", "unload-closes-the-pipes-" + mode.name);
        s.devices = {Device({Answer(VersionReply("1.05")), Answer(VersionReply("1.06"))})};
        Steps st;
        const int connect = st.Connect(mode);
        const int version = st.Add("version");
        const int held = st.Add("await:held-probed");
        const int freed = st.Add("free");
        const int gone = st.Add("await:freed-probed");
        const int load = st.Add("load");
        const int reconnect = st.Connect(mode);
        const int again = st.Add("version");
        s.steps = st.List();
        auto probe = [](const char* flag) {
            return [flag](Run& run) {
                run.ProbePeers(0);
                run.Flag(flag);
            };
        };
        s.actions = {{Action::End, version, 0, probe("held-probed")},
                     {Action::End, freed, 0, probe("freed-probed")}};
        s.check = [=](const Outcome& o, Checker& c) {
            Connected(o, c, mode, connect);
            c.Near("version before the unload", o.At(version).end.Real("result"), 1.05);
            c.Result(o, held, 1);
            c.Result(o, freed, 1);
            c.Eq("the module unloaded", o.At(freed).end.Int("unloaded"), 1);
            c.Result(o, gone, 1);
            c.Result(o, load, 1);
            c.Eq("the exports resolved again", o.At(load).end.Int("resolved"), 1);
            Connected(o, c, mode, reconnect);
            c.Near("version after the load", o.At(again).end.Real("result"), 1.06);
            c.Eq("probes", static_cast<long long>(o.peers.size()), 4);
            for (size_t i = 0; i < o.peers.size(); ++i) {
                const PipePeers& p = o.peers[i];
                const bool connected = i < 2;
                const std::string when = connected ? " while connected" : " after the unload";
                c.Eq(p.pipe + " has a reader" + when, p.reader, connected);
                c.Eq(p.pipe + " has a writer" + when, p.writer, connected);
            }
            Wire(o, c, 0, Concat({kVersionCommand, kVersionCommand}));
            NoInstall(o, c);
        };
        out.push_back(s);
    }
}

// ---- connect: counting, both modes, missing pipes and the installer

void ConnectScenarios(std::vector<Scenario>& out)
{
    for (const Mode& mode : kConnectModes) {
        {
            Scenario s = Named("connect", "zero-devices-" + mode.name);
            DeviceSetup unplugged = Device({});
            unplugged.linked = false;  // its keys and pipes are there, but it is not present
            s.devices = {unplugged};
            Steps st;
            const int list = st.Add("enum");
            const int connect = st.Connect(mode);
            const int again = st.Add(mode.connect.back());
            const int message = st.Add("lasterror");
            s.steps = st.List();
            s.check = [=](const Outcome& o, Checker& c) {
                c.Eq("interfaces the Setup API lists", o.At(list).end.Int("count"), 0);
                if (mode.counts) {
                    c.Result(o, connect - 1, 0);
                }
                c.Result(o, connect, 0);
                c.Result(o, again, 0);
                c.NullMessage(o, message);
                NoInstall(o, c);
                Wire(o, c, 0, {});
            };
            out.push_back(s);
        }
        {
            Scenario s = Named("connect", "one-device-" + mode.name);
            s.devices = {Device({Answer(Block(2, 0x55, 0))})};
            Steps st;
            const int list = st.Add("enum");
            const int connect = st.Connect(mode);
            const int again = st.Add(mode.connect.back());
            const int count = st.Add("count");
            const int query = st.Add("writeable");
            const int message = st.Add("lasterror");
            s.steps = st.List();
            s.check = [=](const Outcome& o, Checker& c) {
                c.Eq("interfaces the Setup API lists", o.At(list).end.Int("count"), 1);
                const std::vector<Fields> listed = o.At(list).Items("interface");
                c.Eq("interface path", listed.empty() ? "" : listed[0].Str("path"),
                     InterfacePath(*o.context, "QVSIM1"));
                Connected(o, c, mode, connect);
                c.Result(o, again, 1);  // already connected
                c.Result(o, count, 1);
                c.Result(o, query, 0x55);
                c.NullMessage(o, message);
                NoInstall(o, c);
                Wire(o, c, 0, kWriteableQuery);
            };
            out.push_back(s);
        }
        {
            // The library opens the interface at index 0, whichever device that is.
            Scenario s = Named("connect", "two-devices-" + mode.name);
            s.devices = {Device({Answer(VersionReply("1.05"))}, "QVSIM1"),
                         Device({Answer(VersionReply("2.07"))}, "QVSIM2")};
            Steps st;
            const int list = st.Add("enum");
            const int connect = st.Connect(mode);
            const int count = st.Add("count");
            const int version = st.Add("version");
            s.steps = st.List();
            s.check = [=](const Outcome& o, Checker& c) {
                const std::vector<Fields> listed = o.At(list).Items("interface");
                c.Eq("interfaces the Setup API lists", static_cast<long long>(listed.size()), 2);
                if (mode.counts) {
                    c.Result(o, connect - 1, 2);
                }
                c.Result(o, connect, 1);
                c.Result(o, count, 2);
                if (listed.size() != 2) {
                    return;
                }
                const size_t first = listed[0].Str("path") == InterfacePath(*o.context, "QVSIM1")
                                         ? 0
                                         : 1;
                c.Eq("the first interface is one of the two", listed[0].Str("path"),
                     InterfacePath(*o.context, first == 0 ? "QVSIM1" : "QVSIM2"));
                c.Near(StepName(o, version) + " result (the first interface's device)",
                       o.At(version).end.Real("result"), first == 0 ? 1.05 : 2.07);
                Wire(o, c, first, kVersionCommand);
                Wire(o, c, 1 - first, {});
            };
            out.push_back(s);
        }
        {
            // Another maker's device of the same interface class, listed
            // first: it is not counted, none of its pipes is opened, and the
            // write-support query and the write initialisation reach the mouse.
            Scenario s = Named("connect", "foreign-device-listed-first-" + mode.name);
            s.devices = {Device({}, kForeignInstance),
                         Device({Answer(Block(2, 0x55, 0)), Silent(12)}, "QVSIM1")};
            Steps st;
            const int list = st.Add("enum");
            const int connect = st.Connect(mode);
            const int count = st.Add("count");
            const int query = st.Add("writeable");
            const int initWrite = st.Add("initwrite:100:3");
            const int message = st.Add("lasterror");
            s.steps = st.List();
            s.check = [=](const Outcome& o, Checker& c) {
                const std::vector<Fields> listed = o.At(list).Items("interface");
                c.Eq("interfaces the Setup API lists", static_cast<long long>(listed.size()), 2);
                c.Eq("the interface listed first",
                     listed.empty() ? "" : listed[0].Str("path"),
                     InterfacePath(*o.context, kForeignInstance));
                Connected(o, c, mode, connect);
                c.Result(o, count, 1);
                c.Result(o, query, 0x55);
                c.Result(o, initWrite, 1, 12);
                c.NullMessage(o, message);
                NoInstall(o, c);
                Wire(o, c, 0, {});
                Wire(o, c, 1, Concat({kWriteableQuery, kInitWrite100And3}));
            };
            out.push_back(s);
        }
        {
            // Only the foreign device: nothing is counted, so nothing is
            // opened and no driver installed.
            Scenario s = Named("connect", "only-a-foreign-device-" + mode.name);
            s.devices = {Device({}, kForeignInstance)};
            Steps st;
            const int list = st.Add("enum");
            const int connect = st.Connect(mode);
            const int count = st.Add("count");
            s.steps = st.List();
            s.check = [=](const Outcome& o, Checker& c) {
                c.Eq("interfaces the Setup API lists", o.At(list).end.Int("count"), 1);
                if (mode.counts) {
                    c.Result(o, connect - 1, 0);
                }
                c.Result(o, connect, 0);
                c.Result(o, count, 0);
                NoInstall(o, c);
                Wire(o, c, 0, {});
            };
            out.push_back(s);
        }
        if (mode.counts) {
            Scenario s = Named("connect", "connect-before-counting-" + mode.name);
            s.devices = {Device({Answer(Block(2, 0x66, 0))})};
            Steps st;
            const int early = st.Add(mode.connect.back());
            const int count = st.Add("count");
            const int connect = st.Add(mode.connect.back());
            const int query = st.Add("writeable");
            const int message = st.Add("lasterror");
            s.steps = st.List();
            s.check = [=](const Outcome& o, Checker& c) {
                c.Result(o, early, 0);  // the count is 0 until the first counting
                c.Result(o, count, 1);
                c.Result(o, connect, 1);
                c.Result(o, query, 0x66);
                c.NullMessage(o, message);
                NoInstall(o, c);
                Wire(o, c, 0, kWriteableQuery);
            };
            out.push_back(s);
        }

        // A listed device whose out pipe does not open: the driver is installed.
        struct InstallCase {
            const char* name;
            std::map<std::string, std::string> env;
            const char* message;  // nullptr: none
        };
        const InstallCase installs[] = {
            {"missing-out-pipe-installs-driver-", {}, nullptr},
            {"missing-out-pipe-restart-needed-", {{"QV_NEWDEV_RESTART", "1"}}, "Reboot required."},
            {"missing-out-pipe-installer-fails-", {{"QV_NEWDEV_FAIL", "1"}}, nullptr},
        };
        for (const InstallCase& ic : installs) {
            Scenario s = Named("connect", ic.name + mode.name);
            DeviceSetup d = Device({});
            d.outPipe = false;
            s.devices = {d};
            s.env = ic.env;
            Steps st;
            const int connect = st.Connect(mode);
            const int message = st.Add("lasterror");
            s.steps = st.List();
            const std::string notice = ic.message ? ic.message : "";
            s.check = [=](const Outcome& o, Checker& c) {
                if (mode.counts) {
                    c.Result(o, connect - 1, 1);
                }
                c.Result(o, connect, 0);
                InstalledOnce(o, c);
                if (notice.empty()) {
                    c.NullMessage(o, message);
                } else {
                    c.Eq("last-error message", o.At(message).end.Str("msg"), notice);
                }
                Wire(o, c, 0, {});
            };
            out.push_back(s);
        }
        // An out pipe that is refused, or that another program holds, met an
        // installed driver: nothing is installed, and the thread's last error
        // is the open's own. Once the other program lets go, the next connect
        // opens both pipes.
        struct HeldCase {
            const char* name;
            DeviceSetup::PipeKind kind;
            bool held;  // the host holds the pipe first, then lets go
            long long error;
        };
        const HeldCase heldCases[] = {
            {"out-pipe-refused-installs-nothing-", DeviceSetup::PipeKind::Folder, false, 5},
            {"out-pipe-held-installs-nothing-", DeviceSetup::PipeKind::File, true, 32},
        };
        for (const HeldCase& hc : heldCases) {
            Scenario s = Named("connect", hc.name + mode.name);
            DeviceSetup d = Device({});
            d.outPipeKind = hc.kind;
            s.devices = {d};
            Steps st;
            const int hold = hc.held ? st.Add("hold:0") : 0;
            const int connect = st.Connect(mode);
            const int message = st.Add("lasterror");
            const int release = hc.held ? st.Add("release") : 0;
            const int again = hc.held ? st.Add(mode.connect.back()) : 0;
            s.steps = st.List();
            const long long error = hc.error;
            s.check = [=](const Outcome& o, Checker& c) {
                c.Result(o, connect, 0);
                c.Eq("the open's reason", o.At(connect).end.Int("lasterror"), error);
                c.NullMessage(o, message);
                NoInstall(o, c);
                if (hold) {
                    c.Result(o, hold, 1);
                    c.Result(o, release, 1);
                    c.Result(o, again, 1);
                }
            };
            out.push_back(s);
        }
        {
            Scenario s = Named("connect", "missing-in-pipe-" + mode.name);
            DeviceSetup d = Device({});
            d.inPipe = false;
            s.devices = {d};
            Steps st;
            const int connect = st.Connect(mode);
            const int message = st.Add("lasterror");
            s.steps = st.List();
            s.check = [=](const Outcome& o, Checker& c) {
                c.Result(o, connect, 0);
                c.Message(o, message, "ConnectToDevice", 2);  // ERROR_FILE_NOT_FOUND
                NoInstall(o, c);
                Wire(o, c, 0, {});
            };
            out.push_back(s);
        }
        {
            // The in pipe appears later: the next connect opens it alone, in the
            // mode of the out pipe's open, whatever mode it is asked for. A reply
            // later than one 2000 ms wait tells the modes apart: an overlapped
            // read records the failed wait, a blocking one just waits.
            Scenario s = Named("connect", "missing-in-pipe-then-present-" + mode.name);
            DeviceSetup d = Device({Answer(Block(2, 0x77, 0), 2500)});
            d.inPipe = false;
            s.devices = {d};
            Steps st;
            const int connect = st.Connect(mode);
            const int message = st.Add("lasterror");
            st.Add("keep");
            const int wait = st.Add("await:in-pipe-ready");
            const int reconnect = st.Add(mode.overlapped ? "connect:0" : "connect:1");
            const int query = st.Add("writeable");
            const int after = st.Add("lasterror");
            const int kept = st.Add("kept");
            s.steps = st.List();
            s.actions = {{Action::End, connect, 0,
                          [](Run& run) {
                              run.CreatePipe(0, 0);
                              run.Flag("in-pipe-ready");
                          }}};
            s.check = [=](const Outcome& o, Checker& c) {
                c.Result(o, connect, 0);
                c.Message(o, message, "ConnectToDevice", 2);
                c.Result(o, wait, 1);
                c.Result(o, reconnect, 1);
                c.Result(o, query, 0x77);
                Ms(o, c, query, 2400, 4500);
                if (mode.overlapped) {
                    // The wait ran out, and GetOverlappedResult then found the
                    // read still in progress (ERROR_IO_INCOMPLETE).
                    c.Message(o, after, "ReadPipe", 996);
                } else {
                    c.Eq("last-error message unchanged",
                         o.At(after).end.Str("ptr"), o.At(message).end.Str("ptr"));
                }
                c.Eq("kept messages intact", o.At(kept).end.Int("intact"), 1);
                NoInstall(o, c);
                Wire(o, c, 0, kWriteableQuery);
            };
            out.push_back(s);
        }
    }
    {
        // One connect, one installer run: a second connect runs it again.
        Scenario s = Named("connect", "missing-out-pipe-each-connect-installs");
        DeviceSetup d = Device({});
        d.outPipe = false;
        s.devices = {d};
        s.steps = {"get", "get"};
        s.check = [](const Outcome& o, Checker& c) {
            c.Result(o, 1, 0);
            c.Result(o, 2, 0);
            c.Eq("installer calls", static_cast<long long>(o.installs.size()), 2);
            for (const Fields& call : o.installs) {
                c.Eq("installer INF", call.Str("inf"), InfPath(*o.context));
            }
            NewdevFromTheSystemFolder(o, c);
        };
        out.push_back(s);
    }
    {
        // A newdev.dll in the host's folder, as anyone who can write there
        // could plant one: the library neither imports it nor searches for it
        // there. Loading the library loads no newdev at all; the installation
        // takes the one in the system folder.
        Scenario s = Named("connect", "newdev-beside-the-host-is-not-loaded");
        DeviceSetup d = Device({});
        d.outPipe = false;
        s.devices = {d};
        s.hostBesideNewdev = true;
        s.steps = {"get", "lasterror"};
        s.check = [](const Outcome& o, Checker& c) {
            c.Result(o, 1, 0);
            InstalledOnce(o, c);
            c.NullMessage(o, 2);
        };
        out.push_back(s);
    }
    {
        // No newdev.dll to be had: the installation fails with the system's
        // reason as the message.
        Scenario s = Named("connect", "newdev-not-loadable-fails-the-installation");
        DeviceSetup d = Device({});
        d.outPipe = false;
        s.devices = {d};
        s.env = {{"WINEDLLOVERRIDES", "newdev=d"}};
        s.steps = {"get", "lasterror"};
        s.check = [](const Outcome& o, Checker& c) {
            c.Result(o, 1, 0);
            c.Message(o, 2, "InstallDeviceDriver", 126);  // ERROR_MOD_NOT_FOUND
            c.Eq("installer calls", static_cast<long long>(o.installs.size()), 0);
        };
        out.push_back(s);
    }
    {
        // GetTheDevice counts again; ConnectToTheDevice uses the stored count.
        Scenario s = Named("connect", "device-plugged-in-later");
        DeviceSetup d = Device({Answer(Block(2, 0x31, 0))});
        d.linked = false;
        s.devices = {d};
        s.steps = {"get", "plug:{QVSIM1}=1", "connect:1", "get", "writeable", "lasterror"};
        s.check = [](const Outcome& o, Checker& c) {
            c.Result(o, 1, 0);
            c.Result(o, 2, 1);
            c.Result(o, 3, 0);
            c.Result(o, 4, 1);
            c.Result(o, 5, 0x31);
            c.NullMessage(o, 6);
            NoInstall(o, c);
            Wire(o, c, 0, kWriteableQuery);
        };
        out.push_back(s);
    }
    {
        // Any non-zero mode is overlapped: a reply later than one wait shows
        // it, as only an overlapped read records the wait that ran out.
        Scenario s = Named("connect", "any-non-zero-mode-is-overlapped");
        s.devices = {Device({Answer(Block(2, 0x32, 0), 2500)})};
        s.steps = {"count", "connect:2", "writeable", "lasterror"};
        s.check = [](const Outcome& o, Checker& c) {
            c.Result(o, 1, 1);
            c.Result(o, 2, 1);
            c.Result(o, 3, 0x32);
            c.Message(o, 4, "ReadPipe", 996);
            Wire(o, c, 0, kWriteableQuery);
        };
        out.push_back(s);
    }
    {
        Scenario s = Named("connect", "exports-resolved-by-ordinal");
        s.byOrdinal = true;
        s.devices = {Device({Answer(VersionReply("1.05")), Answer(Block(2, 1, 0))})};
        s.steps = {"get", "version", "writeable", "lasterror"};
        s.check = [](const Outcome& o, Checker& c) {
            c.Result(o, 1, 1);
            c.Near("version through the ordinal", o.At(2).end.Real("result"), 1.05);
            c.Result(o, 3, 1);
            c.NullMessage(o, 4);
            Wire(o, c, 0, Concat({kVersionCommand, kWriteableQuery}));
        };
        out.push_back(s);
    }
}

// ---- commands: every export's bytes on the wire and its answer

void CommandScenarios(std::vector<Scenario>& out)
{
    for (const Mode& mode : kModes) {
        {
            // The whole protocol once, in the order of an update.
            Scenario s = Named("commands", "every-command-" + mode.name);
            s.devices = {Device({
                Answer(VersionReply("1.05")),
                Answer(Block(2, 1, 0)),
                Answer(Block(20, 1, 0)),
                Silent(12),    // write initialisation: no answer
                Silent(3072),  // data
                {5, {{Block(6, 1, 3077), 0}}},
                Answer(Block(21, 1, 3077)),
            })};
            Steps st;
            const int connect = st.Connect(mode);
            const int version = st.Add("version");
            const int writeable = st.Add("writeable");
            const int initFw = st.Add("initfw:7:9");
            const int initWrite = st.Add("initwrite:100:3");
            const int data = st.Add("write:3072:1");
            const int tail = st.Add("write:5:2");
            const int ack = st.Add("read");
            const int update = st.Add("update");
            const int updateAck = st.Add("read");
            const int message = st.Add("lasterror");
            s.steps = st.List();
            s.check = [=](const Outcome& o, Checker& c) {
                Connected(o, c, mode, connect);
                c.Near(StepName(o, version) + " result", o.At(version).end.Real("result"), 1.05);
                c.Result(o, writeable, 1);
                c.Result(o, initFw, 1);
                c.Result(o, initWrite, 1, 12);
                c.Result(o, data, 1, 3072);
                c.Result(o, tail, 1, 5);
                c.Result(o, ack, 1, 12);
                c.Result(o, update, 1, 12);
                c.Result(o, updateAck, 1, 12);
                c.NullMessage(o, message);
                Wire(o, c, 0,
                     Concat({kVersionCommand, kWriteableQuery, kInitFw7And9, kInitWrite100And3,
                             PatternBytes(1, 3072), PatternBytes(2, 5), kUpdateCommand}));
                LeftWaiting(o, c, 0, {});
            };
            out.push_back(s);
        }
        {
            // Answers handed on unchanged, arguments placed as given.
            struct Row {
                std::string step;
                Bytes wire;
                Bytes reply;  // empty: none
                double result;
            };
            Bytes shiftedVersion = VersionReply("");
            std::fill(shiftedVersion.begin() + 1, shiftedVersion.begin() + 64, '7');
            const std::string text = "1.25";
            std::copy(text.begin(), text.end(), shiftedVersion.begin() + 64);
            shiftedVersion[68] = 0;
            shiftedVersion[69] = '9';  // beyond the terminator
            const std::vector<Row> rows = {
                {"writeable", kWriteableQuery, Block(2, 0x12345678, 0), 0x12345678},
                {"writeable", kWriteableQuery, Block(2, 0xFFFFFFFF, 0), -1},
                {"writeable", kWriteableQuery, Block(0x63, 0, 0x5A5A5A5A), 0},  // code unchecked
                {"initfw:-1:260", {0x14, 0, 0, 0, 0x04, 0x01, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
                 Block(20, 0, 0), 0},
                {"initfw:260:-1", {0x14, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x01, 0, 0},
                 Block(20, 7, 0), 7},
                {"initwrite:4294967295:3072",
                 {0x06, 0, 0, 0, 0x00, 0x0C, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {}, 1},
                {"version", kVersionCommand, VersionReply("2.10"), 2.10},
                {"version", kVersionCommand, VersionReply(" 3.5e1x"), 35.0},
                {"version", kVersionCommand, shiftedVersion, 1.25},
                {"version", kVersionCommand, VersionReply("v1"), 0.0},
            };
            Scenario s = Named("commands", "answers-and-arguments-" + mode.name);
            DeviceSetup d = Device({});
            Steps st;
            const int connect = st.Connect(mode);
            std::vector<int> at;
            Bytes wire;
            for (const Row& r : rows) {
                d.turns.push_back(r.reply.empty() ? Silent(12) : Turn{12, {{r.reply, 0}}});
                at.push_back(st.Add(r.step));
                wire.insert(wire.end(), r.wire.begin(), r.wire.end());
            }
            const int message = st.Add("lasterror");
            s.devices = {d};
            s.steps = st.List();
            s.check = [=](const Outcome& o, Checker& c) {
                Connected(o, c, mode, connect);
                for (size_t i = 0; i < rows.size(); ++i) {
                    if (rows[i].step == "version") {
                        c.Near(StepName(o, at[i]) + " result", o.At(at[i]).end.Real("result"),
                               rows[i].result);
                    } else {
                        c.Result(o, at[i], static_cast<long long>(rows[i].result));
                    }
                }
                c.NullMessage(o, message);
                Wire(o, c, 0, wire);
                LeftWaiting(o, c, 0, {});
            };
            out.push_back(s);
        }
        {
            // ReadFirmware takes 12 bytes, however many wait, and sends nothing.
            Scenario s = Named("commands", "read-takes-twelve-bytes-" + mode.name);
            DeviceSetup d = Device({});
            const Bytes rest = {1, 2, 3, 4, 5, 6};
            d.staleIn = Concat({Block(6, 1, 3072), Block(6, 1, 6144), rest});
            s.devices = {d};
            Steps st;
            const int connect = st.Connect(mode);
            const int first = st.Add("read");
            const int second = st.Add("read");
            const int message = st.Add("lasterror");
            s.steps = st.List();
            s.check = [=](const Outcome& o, Checker& c) {
                Connected(o, c, mode, connect);
                c.Result(o, first, 1, 12);
                c.Result(o, second, 1, 12);
                c.NullMessage(o, message);
                Wire(o, c, 0, {});
                LeftWaiting(o, c, 0, rest);
            };
            out.push_back(s);
        }
        {
            // A null count is not wanted: the transfers go as with one. A short
            // acknowledgement fails in overlapped mode only, as it does with one.
            Scenario s = Named("commands", "null-counts-" + mode.name);
            s.devices = {Device({
                Silent(12),
                {3072, {{Block(6, 1, 3072), 0}}},
                {12, {{Bytes{1, 2, 3, 4, 5}, 0}}},
            })};
            Steps st;
            const int connect = st.Connect(mode);
            const int initWrite = st.Add("initwrite-nocount:100:3");
            const int data = st.Add("write-nocount:3072:1");
            const int ack = st.Add("read-nocount");
            const int update = st.Add("update-nocount");
            const int shortAck = st.Add("read-nocount");
            s.steps = st.List();
            s.check = [=](const Outcome& o, Checker& c) {
                Connected(o, c, mode, connect);
                for (const int step : {initWrite, data, ack, update}) {
                    c.Result(o, step, 1);
                }
                c.Result(o, shortAck, mode.overlapped ? 0 : 1);
                Wire(o, c, 0, Concat({kInitWrite100And3, PatternBytes(1, 3072), kUpdateCommand}));
                LeftWaiting(o, c, 0, {});
            };
            out.push_back(s);
        }
        {
            // WriteFirmware puts exactly the host's bytes, one transfer each.
            Scenario s = Named("commands", "write-puts-the-hosts-bytes-" + mode.name);
            const std::vector<size_t> sizes = {1, 12, 3071, 3072, 10000};
            DeviceSetup d = Device({});
            Steps st;
            const int connect = st.Connect(mode);
            std::vector<int> at;
            Bytes wire;
            for (size_t i = 0; i < sizes.size(); ++i) {
                d.turns.push_back(Silent(sizes[i]));
                at.push_back(st.Add("write:" + Str(static_cast<long long>(sizes[i])) + ":" +
                                    Str(static_cast<long long>(i + 3))));
                const Bytes b = PatternBytes(static_cast<uint32_t>(i + 3), sizes[i]);
                wire.insert(wire.end(), b.begin(), b.end());
            }
            s.devices = {d};
            s.steps = st.List();
            s.check = [=](const Outcome& o, Checker& c) {
                Connected(o, c, mode, connect);
                for (size_t i = 0; i < sizes.size(); ++i) {
                    c.Result(o, at[i], 1, static_cast<long long>(sizes[i]));
                }
                Wire(o, c, 0, wire);
            };
            out.push_back(s);
        }
    }
}

// ---- timing: pieces, late replies, silence, stalled writes, stale bytes

void TimingScenarios(std::vector<Scenario>& out)
{
    for (const Mode& mode : kModes) {
        {
            const Bytes reply = Block(2, 0x2A, 0);
            const Bytes version = VersionReply("1.05");
            Scenario s = Named("timing", "reply-in-pieces-" + mode.name);
            s.devices = {Device({
                {12, {{Bytes(reply.begin(), reply.begin() + 4), 100},
                      {Bytes(reply.begin() + 4, reply.end()), 300}}},
                {12, {{Bytes(version.begin(), version.begin() + 64), 100},
                      {Bytes(version.begin() + 64, version.begin() + 114), 200},
                      {Bytes(version.begin() + 114, version.end()), 200}}},
            })};
            Steps st;
            const int connect = st.Connect(mode);
            const int query = st.Add("writeable");
            const int message = st.Add("lasterror");
            const int read = st.Add("version");
            s.steps = st.List();
            s.check = [=](const Outcome& o, Checker& c) {
                Connected(o, c, mode, connect);
                c.Result(o, query, 0x2A);
                Ms(o, c, query, 380, 1900);
                c.Near(StepName(o, read) + " result", o.At(read).end.Real("result"), 1.05);
                Ms(o, c, read, 480, 1900);
                if (mode.overlapped) {
                    // A read that brings part of what it asked for records a
                    // message even though the collection goes on and succeeds;
                    // the code is the pending start's ERROR_IO_PENDING, which
                    // nothing after it replaced.
                    c.Message(o, message, "ReadPipe", 997);
                } else {
                    c.NullMessage(o, message);
                }
                Wire(o, c, 0, Concat({kWriteableQuery, kVersionCommand}));
            };
            out.push_back(s);
        }
        {
            Scenario s = Named("timing", "reply-later-than-one-wait-" + mode.name);
            s.devices = {Device({Answer(Block(2, 0x2B, 0), 2500)})};
            Steps st;
            const int connect = st.Connect(mode);
            const int query = st.Add("writeable");
            const int message = st.Add("lasterror");
            s.steps = st.List();
            s.check = [=](const Outcome& o, Checker& c) {
                Connected(o, c, mode, connect);
                c.Result(o, query, 0x2B);  // still collected, by the next read
                Ms(o, c, query, 2400, 4500);
                if (mode.overlapped) {
                    c.Message(o, message, "ReadPipe", 996);
                } else {
                    c.NullMessage(o, message);
                }
                Wire(o, c, 0, kWriteableQuery);  // sent once, not again
            };
            out.push_back(s);
        }
        {
            // Bytes already waiting on the in pipe are taken as the start of
            // the next reply.
            struct Row {
                const char* name;
                Bytes stale;
                Bytes firstReply, secondReply;
                long long firstResult, secondResult;
                Bytes left;
            };
            const Row rows[] = {
                {"stale-block-taken-as-reply-", Block(6, 1, 3072), Block(2, 0x2A, 0),
                 Block(2, 0x2B, 0), 1, 0x2A, Block(2, 0x2B, 0)},
                // Four bytes shift every later reply by four: param1 is then
                // read from the reply's code.
                {"stale-bytes-shift-replies-", {0xAA, 0xBB, 0xCC, 0xDD}, Block(0x0A, 0x11, 0x22),
                 Block(0x0B, 0x33, 0x44), 0x0A, 0x0B, {0x44, 0, 0, 0}},
            };
            for (const Row& r : rows) {
                Scenario s = Named("timing", r.name + mode.name);
                DeviceSetup d = Device({Answer(r.firstReply, 200), Answer(r.secondReply, 200)});
                d.staleIn = r.stale;
                s.devices = {d};
                Steps st;
                const int connect = st.Connect(mode);
                const int first = st.Add("writeable");
                const int second = st.Add("writeable");
                st.Add("sleep:400");  // the second reply is out before the host ends
                s.steps = st.List();
                const Row row = r;
                s.check = [=](const Outcome& o, Checker& c) {
                    Connected(o, c, mode, connect);
                    c.Result(o, first, row.firstResult);
                    c.Result(o, second, row.secondResult);
                    Wire(o, c, 0, Concat({kWriteableQuery, kWriteableQuery}));
                    LeftWaiting(o, c, 0, row.left);
                };
                out.push_back(s);
            }
        }
    }

    // A device that takes the command and never answers: real 2000 ms waits,
    // each cancelled, and a collection that gives up after three reads that
    // bring nothing. The next command is answered at once: the cancelled
    // reads took nothing of it.
    struct Silence {
        const char* name;
        std::string step;
        Bytes wire;
        bool version;
        long long low, high;
        const char* operation;
        long long code;
    };
    // The bounds take three waits of 2000 ms and not four. The collection's
    // own message comes last and carries what the last read's collection
    // left: the wait ran out and the read was still in progress
    // (ERROR_IO_INCOMPLETE, 996); waiting for the cancelled read keeps it.
    // A lone read and GetFirmwareVersion leave the read's own message.
    const Silence silences[] = {
        {"silent-device-writeable", "writeable", kWriteableQuery, false, 5900, 7400,
         "ISsupportedCommand", 996},
        {"silent-device-init-fw", "initfw:7:9", kInitFw7And9, false, 5900, 7400, "SendInitFWCmd",
         996},
        {"silent-device-version", "version", kVersionCommand, true, 5900, 7400, "ReadPipe", 996},
        {"silent-device-read", "read", {}, false, 1950, 3500, "ReadPipe", 996},
    };
    for (const Silence& q : silences) {
        Scenario s = Named("timing", q.name);
        DeviceSetup d = Device({});
        if (!q.wire.empty()) {
            d.turns.push_back(Silent(12));
        }
        d.turns.push_back(Answer(Block(2, 0x5C, 0)));
        s.devices = {d};
        s.steps = {"get", q.step, "lasterror", "writeable"};
        const Silence row = q;
        s.check = [row](const Outcome& o, Checker& c) {
            c.Result(o, 1, 1);
            if (row.version) {
                c.Near("step 2 version result", o.At(2).end.Real("result"), 0.0);
            } else if (row.step == "read") {
                c.Result(o, 2, 0, 0);
            } else {
                c.Result(o, 2, 0);
            }
            Ms(o, c, 2, row.low, row.high);
            c.Message(o, 3, row.operation, row.code);
            c.Result(o, 4, 0x5C);
            Ms(o, c, 4, 0, 1000);
            Wire(o, c, 0, Concat({row.wire, kWriteableQuery}));
            LeftWaiting(o, c, 0, {});
        };
        out.push_back(s);
    }
    {
        // The reply comes after the collection gave up: it waits on the in pipe
        // and becomes the next command's answer, whose own reply is left over.
        Scenario s = Named("timing", "reply-after-giving-up-answers-next-command");
        s.devices = {Device({Answer(Block(2, 0x66, 0), 6500), Answer(Block(2, 0x77, 0))})};
        s.steps = {"get", "writeable", "writeable", "sleep:300"};
        s.check = [](const Outcome& o, Checker& c) {
            c.Result(o, 1, 1);
            c.Result(o, 2, 0);
            c.Result(o, 3, 0x66);
            Wire(o, c, 0, Concat({kWriteableQuery, kWriteableQuery}));
            LeftWaiting(o, c, 0, Block(2, 0x77, 0));
        };
        out.push_back(s);
    }

    // Writes into an out pipe that takes nothing (overlapped: a blocking
    // write would wait for ever, as FIFOs know no driver timeout).
    struct Stall {
        const char* name;
        std::string step;
        int releaseMs;  // after the step began; -1: never
        long long result, count;
        long long low, high;
        const char* operation;  // nullptr: no message
        long long code;
        Bytes wire;
    };
    const Stall stalls[] = {
        {"stalled-write-update", "update", -1, 0, 0, 1950, 3500, "WritePipe", 996, {}},
        {"stalled-write-data", "write:3072:4", -1, 0, 0, 1950, 3500, "WritePipe", 996, {}},
        // The query's own message replaces the write's, with the same code.
        {"stalled-write-writeable", "writeable", -1, 0, -1, 1950, 3500, "IsSupportedCommand", 996,
         {}},
        {"stalled-write-drained-in-time", "update", 500, 1, 12, 450, 1900, nullptr, 0,
         kUpdateCommand},
        // Drained after the wait ran out: the cancelled write put nothing.
        {"stalled-write-drained-too-late", "update", 3000, 0, 0, 1950, 2900, "WritePipe", 996,
         {}},
    };
    for (const Stall& w : stalls) {
        Scenario s = Named("timing", w.name);
        DeviceSetup d = Device({});
        if (!w.wire.empty()) {
            d.turns.push_back(Silent(w.wire.size()));
        }
        d.turns.push_back(Answer(Block(2, 0x5D, 0)));
        d.stallOut = true;
        s.devices = {d};
        s.steps = {"get", w.step, "lasterror", "await:drained", "writeable"};
        const int releaseMs = w.releaseMs;
        s.actions = {{Action::Begin, 2, releaseMs < 0 ? 0 : releaseMs, [releaseMs](Run& run) {
                          if (releaseMs >= 0) {
                              run.Release(0);
                              run.Flag("drained");
                          }
                      }}};
        if (releaseMs < 0) {
            // Released once the step has ended, so that the query after it
            // shows the out pipe working again.
            s.actions.push_back({Action::End, 2, 0, [](Run& run) {
                                     run.Release(0);
                                     run.Flag("drained");
                                 }});
        }
        const Stall row = w;
        s.check = [row](const Outcome& o, Checker& c) {
            c.Result(o, 1, 1);
            if (row.count >= 0) {
                c.Result(o, 2, row.result, row.count);
            } else {
                c.Result(o, 2, row.result);
            }
            Ms(o, c, 2, row.low, row.high);
            if (row.operation) {
                c.Message(o, 3, row.operation, row.code);
            } else {
                c.NullMessage(o, 3);
            }
            c.Result(o, 5, 0x5D);
            Wire(o, c, 0, Concat({row.wire, kWriteableQuery}));
        };
        out.push_back(s);
    }
    {
        // Handed-out messages stay readable after later failures replace them.
        Scenario s = Named("timing", "messages-stay-valid");
        s.devices = {Device({})};
        s.steps = {"lasterror", "get", "read", "keep", "lasterror", "read", "keep", "lasterror",
                   "kept"};
        s.check = [](const Outcome& o, Checker& c) {
            c.NullMessage(o, 1);
            c.Message(o, 5, "ReadPipe", 996);
            c.Message(o, 8, "ReadPipe", 996);
            c.True(o.At(5).end.Str("ptr") != o.At(8).end.Str("ptr"),
                   "each failure makes a message of its own");
            c.Eq("messages kept", o.At(9).end.Int("kept"), 2);
            c.Eq("kept messages still intact", o.At(9).end.Int("intact"), 2);
            c.Eq("kept messages distinct", o.At(9).end.Int("distinct"), 2);
        };
        out.push_back(s);
    }
}

// ---- update: the whole procedure of docs/update-procedure.md against the
// native build's device model

uint32_t Crc32(const Bytes& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return ~crc;
}

void UpdateScenarios(std::vector<Scenario>& out)
{
    for (const Mode& mode : kModes) {
        for (const bool badCrc : {false, true}) {
            if (badCrc && !mode.overlapped) {
                continue;
            }
            Scenario s = Named("update", std::string(badCrc ? "refused-bad-crc-" : "whole-update-") +
                                     mode.name);
            s.needsModel = true;
            DeviceSetup d;
            d.model = true;
            d.modelVersion = "1.05";
            s.devices = {d};
            Steps st;
            const int connect = st.Connect(mode);
            const int flash = st.Add(badCrc ? "flashbadcrc:{image}" : "flash:{image}");
            const int version = st.Add("version");
            const int message = st.Add("lasterror");
            s.steps = st.List();
            s.check = [=](const Outcome& o, Checker& c) {
                Connected(o, c, mode, connect);
                const Bytes image = ReadFileBytes(o.context->image);
                const Fields& f = o.At(flash).end;
                const std::string imageVersion = f.Str("imageversion");
                const double newVersion = std::strtod(imageVersion.c_str(), nullptr);
                const long long chunks = (static_cast<long long>(image.size()) + 3071) / 3072;
                c.Eq("image size the host read", f.Int("image"), static_cast<long long>(image.size()));
                c.True(newVersion > 0.0, "the image names its version: " + imageVersion);
                c.Near("version before", f.Real("before"), 1.05);
                c.Eq("write query", f.Int("writeable"), 1);
                c.Eq("initialisation", f.Int("init"), 1);
                c.Eq("write initialisation", f.Int("initwrite"), 1);
                c.Eq("write initialisation count", f.Int("initwritecount"), 12);
                c.Eq("chunks", f.Int("chunks"), chunks);
                c.Eq("full chunk writes", f.Int("fullwrites"), chunks);
                c.Eq("acknowledgements", f.Int("fullacks"), chunks);
                c.Eq("update", f.Int("update"), 1);
                c.Eq("update count", f.Int("updatecount"), 12);
                c.Eq("update acknowledgement", f.Int("updateack"), 1);
                c.Eq("update acknowledgement count", f.Int("updateackcount"), 12);
                const uint32_t size = static_cast<uint32_t>(image.size());
                const uint32_t crc = Crc32(image) ^ (badCrc ? 1u : 0u);
                Wire(o, c, 0,
                     Concat({kVersionCommand, kWriteableQuery, Block(20, crc, size),
                             Block(6, 3072, size), image, kUpdateCommand, kVersionCommand,
                             kVersionCommand}));
                LeftWaiting(o, c, 0, {});
                c.NullMessage(o, message);
                if (o.devices.empty() || !o.devices[0].model) {
                    c.Fail("no model state");
                    return;
                }
                const ModelState& m = *o.devices[0].model;
                if (badCrc) {
                    c.Eq("update reported", f.Int("ok"), 0);
                    c.Near("version read back", f.Real("after"), 1.05);
                    c.Near("version afterwards", o.At(version).end.Real("result"), 1.05);
                    c.Eq("model commits", m.commits, 0);
                    c.Eq("model version", m.version, "1.05");
                    c.True(!m.lastRefusal.empty(), "the model says why it refused");
                } else {
                    c.Eq("update reported", f.Int("ok"), 1);
                    c.Near("version read back", f.Real("after"), newVersion);
                    c.Near("version afterwards", o.At(version).end.Real("result"), newVersion);
                    c.Eq("model commits", m.commits, 1);
                    c.Eq("model version", m.version, imageVersion);
                    c.Bytes("model image", m.image, image);
                    c.Eq("model refusal", m.lastRefusal, "");
                }
            };
            out.push_back(s);
        }
    }
}

}  // namespace

std::vector<Scenario> AllScenarios()
{
    std::vector<Scenario> out;
    ModuleScenarios(out);
    ConnectScenarios(out);
    CommandScenarios(out);
    TimingScenarios(out);
    UpdateScenarios(out);
    ToolScenarios(out);
    KitScenarios(out);
    WindowScenarios(out);
    return out;
}

}  // namespace qvwine
