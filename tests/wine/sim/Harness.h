// The Linux side of the Wine tests: one scenario is one run of the Windows
// test host under Wine against simulated devices whose two pipes are Linux
// FIFOs served by this process (see /work/shared/notes/wine-device-harness.md
// for how Wine reaches them), followed by checks of what the host printed,
// what went over the wire and what the installer double recorded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvwine {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Where the run happens; from the command line, set by CMake.
struct Context {
    fs::path prefix;       // the Wine prefix
    std::string arch;      // "win64" (the DLL runs under WOW64) or "win32"
    fs::path host;         // qv_wine_host.exe
    fs::path newdev;       // the newdev.dll double, for the prefix's system folder
    fs::path versionDouble;  // the version.dll double, planted beside a program
    fs::path tool;         // quorvel-update.exe, for the scenarios that run it
    fs::path kitHost;      // the update library's C host, for the "kit" scenarios
    fs::path updateDll;    // QuorvelUpdate.dll, beside it
    fs::path updater;      // quorvel-updater.exe, for the window's scenarios
    fs::path driver;       // qv_wine_window_driver.exe, which drives the window
    fs::path shots;        // where the window's scenarios put screenshots; empty: none
    int dpi = 0;           // the window's scenarios that set none run at this DPI; 0: Wine's 96
    fs::path dll;          // the Quorvel.dll under test
    fs::path image;        // the image file embedded in it at build time
    fs::path runs;         // one fresh folder per scenario below this
    std::string vid, pid;  // the update-mode hardware ID, upper-case hex
    std::string projectVersion;  // "1.0.0"
    bool verbose = false;

    bool Wow64() const { return arch == "win64"; }
};

// ---- What a simulated device does

// Ways in which the mouse that the device model plays goes wrong.
struct ModelQuirks {
    // The answer to the initialisation (code 20); anything but 1 refuses it,
    // and the model never sees that initialisation.
    uint32_t initAnswer = 1;
    // Acknowledges a commit and takes the image, but goes on reporting the
    // version it had before.
    bool keepsOldVersion = false;
    // After acknowledging this many chunks, the out pipe takes no further
    // byte (shrunk to one page and filled), 0 never.
    size_t stallAfterChunks = 0;
    // Each chunk's acknowledgement this much later: time for a person to
    // press a button during the chunks.
    int chunkAckDelayMs = 0;
    // This chunk's acknowledgement (counting from 1) waits until the mouse is
    // unplugged or a Release action lets it go, 0 never: an unplug inside a
    // chunk's acknowledgement delay, or a stop asked for before the next
    // chunk, however long the scenario takes to act.
    size_t holdAckOfChunk = 0;
    // The answer to the write query (code 2 asking about code 6), which the
    // model then never sees; -1: no answer ever comes.
    int writeQueryAnswer = 1;
};

struct Piece {
    Bytes bytes;
    int afterMs = 0;  // after the previous piece, or after the transfer it answers
};

// Takes exactly `take` bytes from the out pipe (one write transfer of the
// host: the FIFO keeps no boundaries, so the size is what frames it), then
// sends the pieces.
struct Turn {
    size_t take = 12;
    std::vector<Piece> reply;
};

// The instance of another maker's device of the bulk driver's class, with its
// own vendor and product ID (devices.reg.in lists it first).
constexpr const char* kForeignInstance = "QVFOREIGN";
constexpr const char* kForeignVid = "04B4";
constexpr const char* kForeignPid = "8613";

struct DeviceSetup {
    std::string instance = "QVSIM1";  // one of the instances the prefix's keys name
    bool linked = true;               // listed as present
    bool outPipe = true;              // PIPE_0x01 exists
    // What PIPE_0x01 is when it exists: the FIFO; a folder, whose open is
    // refused (error 5) as a pipe the driver will not let this process have;
    // or a plain file, which a program holds as another program holds a pipe
    // when it opens it without sharing (Wine checks sharing on files, not on
    // FIFOs). Through a folder or a file nothing reaches the device.
    enum class PipeKind { Fifo, Folder, File } outPipeKind = PipeKind::Fifo;
    bool inPipe = true;               // PIPE_0x00 exists
    Bytes staleIn;                    // waiting on the in pipe before the host starts
    // The out pipe shrunk to one page and filled before the host starts, so
    // that its writes pend; nothing is taken until a Release action.
    bool stallOut = false;
    std::vector<Turn> turns;  // played in order; bytes beyond them are recorded
    bool model = false;       // the native build's device model answers instead
    std::string modelVersion = "1.05";
    ModelQuirks quirks;       // how the model strays from a sound mouse
    // Ctrl-C (SIGINT, which Wine hands the program as CTRL_C_EVENT) once the
    // model has taken this many chunks, 0 never.
    size_t interruptAfterChunks = 0;
    bool interruptTwice = false;  // a second Ctrl-C while it waits for that chunk's acknowledgement
};

// ---- What the host printed

struct Value {
    std::string text;  // unescaped
    bool quoted = false;
};

struct Fields {
    std::map<std::string, Value> values;
    bool Has(const std::string& key) const { return values.count(key) != 0; }
    std::string Str(const std::string& key) const;  // "" when absent
    long long Int(const std::string& key, long long absent = -999999) const;
    double Real(const std::string& key) const;
    bool IsNull(const std::string& key) const;  // printed as a bare null
};

struct Step {
    std::string name;
    bool begun = false, ended = false;
    Fields end;
    std::vector<std::pair<std::string, Fields>> items;  // kind, fields
    std::vector<Fields> Items(const std::string& kind) const;
};

struct ModelState {
    std::string version;
    Bytes image;
    unsigned commits = 0;
    std::string lastRefusal;
};

struct DeviceRecord {
    std::string instance;
    Bytes received;  // every byte the host wrote to the out pipe, in order
    Bytes leftIn;    // what still waited on the in pipe when the host had ended
    std::optional<ModelState> model;
};

// Whether a process other than the simulator held one of a device's FIFOs
// open, as a reader or as a writer, when Run::ProbePeers looked.
struct PipePeers {
    std::string pipe;  // "PIPE_0x01" or "PIPE_0x00"
    bool reader = true;
    bool writer = true;
};

struct Outcome {
    const Context* context = nullptr;
    fs::path work;
    int exitCode = -1;
    int driverExitCode = -1;  // the window's scenarios: the driver's; exitCode is the updater's
    std::string updaterOutput;
    bool killed = false;
    bool done = false;  // the host printed its closing line
    Fields load;
    std::map<int, Step> steps;  // by the host's step index, from 1
    std::vector<DeviceRecord> devices;
    std::vector<Fields> installs;  // the newdev double's record, one per call
    std::vector<Fields> newdevLoads;  // one per process that loaded a copy of the double
    std::vector<Fields> versionCalls;  // the double's calls, with the module each returned to
    std::vector<PipePeers> peers;  // what each ProbePeers found, in order
    std::string hostOutput;        // everything the host printed, for reports
    std::string hostErrors;

    const Step& At(int index) const;
};

// ---- Checks

class Checker {
public:
    void Fail(const std::string& what) { failures_.push_back(what); }
    void True(bool condition, const std::string& what)
    {
        if (!condition) {
            Fail(what);
        }
    }
    void Eq(const std::string& what, long long actual, long long expected);
    void Eq(const std::string& what, const std::string& actual, const std::string& expected);
    void Near(const std::string& what, double actual, double expected);
    void Between(const std::string& what, long long actual, long long low, long long high);
    void Bytes(const std::string& what, const qvwine::Bytes& actual, const qvwine::Bytes& expected);

    // The step's "result" (and "count", when given) as printed.
    void Result(const Outcome& o, int step, long long result);
    void Result(const Outcome& o, int step, long long result, long long count);
    // A "lasterror" step: "<operation> failed with error <code>: <text>", the
    // text exactly what FormatMessageW gives for the code, line break kept.
    void Message(const Outcome& o, int step, const std::string& operation, long long code);
    void NullMessage(const Outcome& o, int step);

    const std::vector<std::string>& Failures() const { return failures_; }

private:
    std::vector<std::string> failures_;
};

// ---- Scenarios

class Run;  // a scenario in progress, for actions

struct Action {
    enum When { Begin, End } when = Begin;
    int step = 1;      // the host's step index
    int delayMs = 0;   // after the host printed the step's begin or end line
    std::function<void(Run&)> act;
};

struct Scenario {
    std::string group;
    std::string name;
    // Host steps; {image} stands for the image's Windows path, {QVSIM1} and
    // {QVSIM2} for the instances' interface key names.
    std::vector<std::string> steps;
    std::vector<DeviceSetup> devices;
    bool byOrdinal = false;
    // The host runs from a copy in app/ of the scenario's folder, beside a copy
    // of the installer double, as a planted newdev.dll lies in a host's folder.
    bool hostBesideNewdev = false;
    // Added to the host's environment, in place of the suite's own settings
    // of the same names.
    std::map<std::string, std::string> env;
    std::function<void(const Context&, const fs::path& work)> prepare;  // before the host starts
    std::vector<Action> actions;
    std::function<void(const Outcome&, Checker&)> check;
    // Instead of the test host: quorvel-update.exe with these arguments, run
    // from a copy beside a copy of the DLL in the scenario's folder ({image}
    // as for steps). Its stdout and stderr go to hostOutput and hostErrors.
    std::optional<std::vector<std::string>> tool;
    bool toolBesideDll = true;  // false: the tool's folder lacks Quorvel.dll
    // `tool` runs the update library's C host instead, beside QuorvelUpdate.dll.
    bool kit = false;
    // The kit's two DLLs in app\lib, on PATH, and neither in the host's folder.
    bool kitLibrariesApart = false;
    // The tool's or the window's folder also holds the version.dll double,
    // as a planted version.dll lies beside a program unpacked in Downloads.
    bool besideVersionDouble = false;
    // Instead of the test host: quorvel-updater.exe with these arguments
    // ({image}, {work}: the scenario's folder), started in the scenario's
    // folder on an X display, and the window driver with `steps`.
    std::optional<std::vector<std::string>> window;
    // The window's scenarios: the prefix's DPI for this run (its LogPixels),
    // 0 the suite's (--dpi, else Wine's own 96).
    int dpi = 0;
    // The window's scenarios: values of HKCU\Control Panel\Colors ("Window"
    // = "0 0 0") for this run, removed again after it.
    std::map<std::string, std::string> colours;
    // Its shots also as the whole screen, raw RGB, in its folder
    // (NAME.rgb), for its check.
    bool rawShots = false;
    int limitMs = 40000;      // the host is killed after this
    bool needsModel = false;  // skipped when the device model was not built in
};

// Controls for actions, callable from the thread that reads the host's output.
class Run {
public:
    virtual ~Run() = default;
    // Lets a stalled out pipe go: its filler is taken and dropped, then the
    // device plays its turns; and a held acknowledgement (holdAckOfChunk).
    virtual void Release(size_t device) = 0;
    // Creates a pipe that was missing (0 in, 1 out).
    virtual void CreatePipe(size_t device, int pipe) = 0;
    // Creates the file `name` in the work folder, for the host's await step.
    virtual void Flag(const std::string& name) = 0;
    // Plugs an instance in or out while a program runs (the test host, in a
    // run of its own).
    virtual void Plug(const std::string& instance, bool linked) = 0;
    // The mouse unplugged: listed as absent, its pipes gone (those opened
    // before fail from now on), the model's update in progress lost.
    virtual void Unplug(size_t device) = 0;
    // And plugged in again in update mode, its firmware kept: new pipes.
    virtual void PlugInAgain(size_t device) = 0;
    // Looks at who else holds the device's FIFOs open (Outcome::peers); the
    // host must be waiting meanwhile, with no transfer in flight.
    virtual void ProbePeers(size_t device) = 0;
};

std::vector<Scenario> AllScenarios();
void ToolScenarios(std::vector<Scenario>& out);  // the "updater" group, ToolScenarios.cpp
void KitScenarios(std::vector<Scenario>& out);   // the "kit" group, KitScenarios.cpp
void WindowScenarios(std::vector<Scenario>& out);  // the "window" group, WindowScenarios.cpp
// The X display of this process's window scenarios ("":N"), an Xvfb started
// on first use on a free display; empty, with the reason, when it cannot be.
std::string SharedDisplay(std::string* error);
void StopSharedDisplay();

// Helpers for scenario tables.
Bytes Block(uint32_t code, uint32_t param1, uint32_t param2);
Bytes VersionReply(const std::string& text);
Bytes PatternBytes(uint32_t seed, size_t size);
Bytes Concat(const std::vector<Bytes>& pieces);
Bytes ReadFileBytes(const fs::path& path);
std::string WindowsPath(const fs::path& path);  // Z:\... as the Wine process sees it
std::string InfPath(const Context& context);     // where the library must look for the INF
// The prefix's system folder as its 32-bit processes see it, where Windows
// keeps newdev.dll: syswow64 in a 64-bit prefix, system32 in a 32-bit one.
fs::path SystemFolder(const Context& context);
std::string Hex(const Bytes& bytes, size_t limit = 48);
// The scenario's program took the planted version.dll double for nothing:
// neither it nor anything else in its folder called it. Wine's own user32
// and setupapi import version.dll, and Wine, unlike Windows, takes a known
// DLL's imports from the program's folder first too, so a load of the double
// shows nothing about the program; its calls do.
void PlantedVersionUnused(const Outcome& o, Checker& c);
// Wine keeps its own version.dll over a copy beside the program; with this
// override it takes the copy first, as Windows does. The scenarios that
// plant the version.dll double set it.
constexpr const char* kNativeVersionFirst = "newdev=n;version=n,b";
// "VID_vvvv&PID_pppp" of an instance: the update-mode ID, or the foreign one.
std::string InstanceId(const Context& context, const std::string& instance);

struct ScenarioResult {
    bool skipped = false;
    std::vector<std::string> failures;
    std::string report;  // what the host printed and the devices received
    long long ms = 0;
};
ScenarioResult RunScenario(const Context& context, const Scenario& scenario, bool modelAvailable);

// The device model bridge (ModelDevice.cpp); absent when the native build's
// model was not available to this build.
class DeviceModel {
public:
    virtual ~DeviceModel() = default;
    struct Reply {
        Bytes bytes;
        uint64_t afterMs;
    };
    virtual std::vector<Reply> Receive(const uint8_t* data, size_t size) = 0;
    virtual ModelState State() const = 0;
    // Unplugged and plugged in again: the firmware stays, the update in
    // progress is gone.
    virtual void PowerCycle() = 0;
};
std::unique_ptr<DeviceModel> MakeDeviceModel(const std::string& version, const ModelQuirks& quirks);
bool DeviceModelAvailable();

}  // namespace qvwine
