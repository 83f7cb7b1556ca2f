#include "tests/wine/sim/Harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "tests/wine/common/Pattern.h"
#include "tests/wine/sim/ModelChecks.h"

extern char** environ;

namespace qvwine {

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The instances the prefix's registry keys name (devices.reg.in).
const char* const kInstances[] = {kForeignInstance, "QVSIM1", "QVSIM2"};
const char kInterfaceClass[] = "{00873fdf-61a8-11d1-aa5e-00c04fb1728b}";

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::string InstanceId(const Context& c, const std::string& instance)
{
    return instance == kForeignInstance ? std::string("VID_") + kForeignVid + "&PID_" + kForeignPid
                                        : "VID_" + c.vid + "&PID_" + c.pid;
}

namespace {

std::string InterfaceKey(const Context& c, const std::string& instance)
{
    return "##?#USB#" + InstanceId(c, instance) + "#" + instance + "#" + kInterfaceClass;
}

// Wine resolves \\?\<name>\PIPE_0x0n through dosdevices/<name>, the name
// lower-case (an upper-case link gives error 3).
fs::path DeviceLink(const Context& c, const std::string& instance)
{
    return c.prefix / "dosdevices" /
           Lower("usb#" + InstanceId(c, instance) + "#" + instance + "#" + kInterfaceClass);
}

// A program with this environment, in `folder`, its standard error in the
// file `errors`, its standard output in `out` (or that file too, for -1);
// its id, or -1.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const fs::path& folder, const fs::path& errors, int out = -1)
{
    std::vector<char*> argv, envp;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    for (const std::string& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    const std::string folderText = folder.string();
    const std::string errorsText = errors.string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int err = open(errorsText.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || err < 0 || chdir(folderText.c_str()) != 0) {
            _exit(126);
        }
        dup2(in, 0);
        dup2(out >= 0 ? out : err, 1);
        dup2(err, 2);
        environ = envp.data();
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void Substitute(std::string& text, const std::string& token, const std::string& value)
{
    const size_t at = text.find(token);
    if (at != std::string::npos) {
        text.replace(at, token.size(), value);
    }
}

bool ParseFields(const std::string& text, size_t at, Fields& fields)
{
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') {
            ++at;
        }
        if (at >= text.size()) {
            break;
        }
        const size_t eq = text.find('=', at);
        if (eq == std::string::npos) {
            return false;
        }
        const std::string key = text.substr(at, eq - at);
        Value value;
        at = eq + 1;
        if (at < text.size() && text[at] == '"') {
            value.quoted = true;
            ++at;
            while (at < text.size() && text[at] != '"') {
                char c = text[at++];
                if (c == '\\' && at < text.size()) {
                    const char e = text[at++];
                    switch (e) {
                    case 'r': c = '\r'; break;
                    case 'n': c = '\n'; break;
                    case 't': c = '\t'; break;
                    case 'x':
                        c = static_cast<char>(std::stoul(text.substr(at, 2), nullptr, 16));
                        at += 2;
                        break;
                    default: c = e;
                    }
                }
                value.text += c;
            }
            ++at;  // the closing quote
        } else {
            const size_t end = text.find(' ', at);
            value.text = text.substr(at, end - at);
            at = end == std::string::npos ? text.size() : end;
        }
        fields.values[key] = value;
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t size, const std::atomic<bool>& stop)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        if (stop) {
            return false;
        }
        pollfd p = {fd, POLLOUT, 0};
        poll(&p, 1, 10);
    }
    return true;
}

Bytes DrainAvailable(int fd)
{
    Bytes out;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    return out;
}

int OpenFifo(const fs::path& path)
{
    // O_RDWR: the open never waits for the other end, and the FIFO never
    // reports end-of-file when the host closes its handle.
    return open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

// One simulated device: its two FIFOs and the thread that plays its part.
class SimDevice {
public:
    SimDevice(const DeviceSetup& setup, fs::path dir, std::function<void()> interrupt = {})
        : setup_(setup), dir_(std::move(dir)), interrupt_(std::move(interrupt))
    {
        record.instance = setup.instance;
    }
    ~SimDevice()
    {
        for (const int fd : {outFd_, inFd_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    std::string Open()
    {
        fs::create_directories(dir_);
        if (setup_.outPipe && setup_.outPipeKind == DeviceSetup::PipeKind::Folder) {
            fs::create_directory(dir_ / "PIPE_0x01");
        } else if (setup_.outPipe && setup_.outPipeKind == DeviceSetup::PipeKind::File) {
            std::ofstream(dir_ / "PIPE_0x01");
        } else if (setup_.outPipe) {
            if (std::string e = MakePipe(1); !e.empty()) {
                return e;
            }
        }
        if (setup_.inPipe) {
            if (std::string e = MakePipe(0); !e.empty()) {
                return e;
            }
        }
        if (!setup_.staleIn.empty() && !WriteAll(inFd_, setup_.staleIn.data(),
                                                  setup_.staleIn.size(), stop_)) {
            return "cannot queue the stale bytes";
        }
        if (setup_.stallOut) {
            // One page is the smallest FIFO; full, it takes no further byte.
            if (fcntl(outFd_, F_SETPIPE_SZ, 4096) < 0) {
                return std::string("F_SETPIPE_SZ: ") + std::strerror(errno);
            }
            const Bytes page(4096, 0xEE);
            for (;;) {
                const ssize_t n = write(outFd_, page.data(), page.size());
                if (n <= 0) {
                    break;
                }
                filler_ += static_cast<size_t>(n);
            }
        } else {
            released_ = true;
        }
        if (setup_.model) {
            model_ = MakeDeviceModel(setup_.modelVersion, setup_.quirks);
        }
        return {};
    }

    void Start()
    {
        thread_ = std::thread([this] { setup_.model ? PlayModel() : PlayTurns(); });
    }

    void Finish()
    {
        stop_ = true;
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        std::lock_guard lock(mutex_);
        if (outFd_ >= 0) {
            Bytes rest = DrainAvailable(outFd_);
            if (!released_) {
                rest.erase(rest.begin(), rest.begin() + std::min(filler_, rest.size()));
            }
            record.received.insert(record.received.end(), rest.begin(), rest.end());
        }
        if (inFd_ >= 0) {
            record.leftIn = DrainAvailable(inFd_);
        }
        if (model_) {
            record.model = model_->State();
        }
    }

    void Release()
    {
        std::lock_guard lock(mutex_);
        size_t dropped = 0;
        while (dropped < filler_) {
            uint8_t buffer[4096];
            const ssize_t n = read(outFd_, buffer, std::min(sizeof buffer, filler_ - dropped));
            if (n <= 0) {
                break;
            }
            dropped += static_cast<size_t>(n);
        }
        released_ = true;
        ackReleased_ = true;
        wake_.notify_all();
    }

    std::string CreatePipe(int pipe)
    {
        std::lock_guard lock(mutex_);
        const std::string error = MakePipe(pipe);
        wake_.notify_all();
        return error;
    }

    // Unplugged: the FIFOs are closed and removed, so that the pipes a
    // program opened before fail as on a removed device (no reader, no
    // writer); the model loses the update in progress and keeps its firmware.
    void Unplug()
    {
        std::lock_guard lock(mutex_);
        ++plugs_;  // before the close: a reader must not take the number a later open reuses
        for (int* fd : {&outFd_, &inFd_}) {
            if (*fd >= 0) {
                close(*fd);
                *fd = -1;
            }
        }
        std::error_code ignored;
        fs::remove(dir_ / "PIPE_0x01", ignored);
        fs::remove(dir_ / "PIPE_0x00", ignored);
        if (model_) {
            model_->PowerCycle();
        }
        wake_.notify_all();
    }

    // Plugged in again: new FIFOs at the same paths, for the next open.
    std::string PlugIn()
    {
        std::lock_guard lock(mutex_);
        std::string error = MakePipe(1);
        if (error.empty()) {
            error = MakePipe(0);
        }
        wake_.notify_all();
        return error;
    }

    // Who else holds each FIFO open, by a reader's and a writer's open of our
    // own, with this process's ends closed meanwhile (fifo(7)): a writer's
    // non-blocking open fails with ENXIO while the FIFO has no reader, and a
    // reader's read ends at once at end-of-file while it has no writer.
    // Meant for a pause of the host's, when nothing is in flight.
    std::vector<PipePeers> Peers()
    {
        std::lock_guard lock(mutex_);
        struct Pipe {
            int* own;
            const char* name;
            bool open;
        } pipes[] = {{&outFd_, "PIPE_0x01", outFd_ >= 0}, {&inFd_, "PIPE_0x00", inFd_ >= 0}};
        for (const Pipe& pipe : pipes) {
            if (pipe.open) {
                close(*pipe.own);
                *pipe.own = -1;
            }
        }
        // A poll of the player's holds the closed end's file, and so a reader
        // and a writer, until it returns (within kPollMs); the player then
        // waits for the mutex.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * kPollMs));
        std::vector<PipePeers> found;
        for (const Pipe& pipe : pipes) {
            if (!pipe.open) {
                continue;
            }
            const fs::path path = dir_ / pipe.name;
            PipePeers peers;
            peers.pipe = pipe.name;
            const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            peers.reader = writer >= 0 || errno != ENXIO;
            if (writer >= 0) {
                close(writer);
            }
            const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            uint8_t byte = 0;
            peers.writer = reader < 0 || read(reader, &byte, 1) != 0;
            if (reader >= 0) {
                close(reader);
            }
            *pipe.own = OpenFifo(path);
            found.push_back(peers);
        }
        wake_.notify_all();
        return found;
    }

    DeviceRecord record;

private:
    std::string MakePipe(int pipe)
    {
        const fs::path path = dir_ / (pipe == 1 ? "PIPE_0x01" : "PIPE_0x00");
        if (mkfifo(path.c_str(), 0600) != 0) {
            return "mkfifo " + path.string() + ": " + std::strerror(errno);
        }
        const int fd = OpenFifo(path);
        if (fd < 0) {
            return "open " + path.string() + ": " + std::strerror(errno);
        }
        (pipe == 1 ? outFd_ : inFd_) = fd;
        return {};
    }

    // Waits until the out pipe may be read, or the run ends.
    int ReadableOut()
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stop_ || (released_ && outFd_ >= 0); });
        return stop_ ? -1 : outFd_;
    }

    // A frame cut short by an unplug is dropped, and none is taken once the
    // mouse has been unplugged since `plugs`: the caller starts afresh on the
    // new pipe.
    bool Take(size_t size, Bytes& frame, unsigned plugs)
    {
        frame.clear();
        int fd = ReadableOut();
        while (frame.size() < size && !stop_) {
            if (plugs != plugs_) {
                return false;
            }
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, kPollMs) <= 0 || (p.revents & POLLNVAL)) {
                std::lock_guard lock(mutex_);
                fd = outFd_;
                continue;
            }
            uint8_t buffer[4096];
            const ssize_t n = read(fd, buffer, std::min(sizeof buffer, size - frame.size()));
            if (n > 0) {
                frame.insert(frame.end(), buffer, buffer + n);
            }
        }
        std::lock_guard lock(mutex_);
        record.received.insert(record.received.end(), frame.begin(), frame.end());
        return frame.size() == size;
    }

    bool Pause(int ms)
    {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
    }

    // Until the mouse is unplugged or a Release lets the acknowledgement go
    // (false: the run ended first).
    bool HoldAck(unsigned plugs)
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this, plugs] { return stop_ || plugs != plugs_ || ackReleased_; });
        return !stop_;
    }

    bool Send(const Bytes& bytes)
    {
        int fd = -1;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || inFd_ >= 0; });
            fd = inFd_;
        }
        return !stop_ && WriteAll(fd, bytes.data(), bytes.size(), stop_);
    }

    void PlayTurns()
    {
        Bytes frame;
        for (const Turn& turn : setup_.turns) {
            if (!Take(turn.take, frame, plugs_)) {
                return;
            }
            for (const Piece& piece : turn.reply) {
                if ((piece.afterMs > 0 && !Pause(piece.afterMs)) || !Send(piece.bytes)) {
                    return;
                }
            }
        }
        // Whatever else comes is only recorded.
        while (!stop_ && Take(1, frame, plugs_)) {
        }
    }

    // From now on the out pipe takes nothing: shrunk to one page and filled,
    // as at the start of a stalled run, and never read again.
    bool StallOut()
    {
        std::lock_guard lock(mutex_);
        if (fcntl(outFd_, F_SETPIPE_SZ, 4096) < 0) {
            return false;
        }
        const Bytes page(4096, 0xEE);
        for (ssize_t n; (n = write(outFd_, page.data(), page.size())) > 0;) {
            filler_ += static_cast<size_t>(n);
        }
        released_ = false;
        return true;
    }

    // Frames the byte stream as the device's firmware would: 12-byte blocks,
    // except for the data phase that a write initialisation (code 6, unit,
    // size) opens, whose transfers are one unit each, the last one the rest.
    void PlayModel()
    {
        constexpr size_t kLargestUnit = 3072;
        size_t dataLeft = 0;
        size_t unit = kLargestUnit;
        size_t chunks = 0;
        Bytes frame;
        for (unsigned plugs = plugs_;;) {
            if (plugs != plugs_) {
                // Plugged in again: the mouse frames commands afresh.
                plugs = plugs_;
                dataLeft = 0;
            }
            const size_t size = dataLeft ? std::min(unit, dataLeft) : 12;
            if (!Take(size, frame, plugs)) {
                if (stop_ || plugs == plugs_) {
                    return;
                }
                continue;
            }
            bool stall = false;
            if (dataLeft) {
                dataLeft -= size;
                stall = ++chunks == setup_.quirks.stallAfterChunks;
                if (setup_.quirks.chunkAckDelayMs > 0 && !Pause(setup_.quirks.chunkAckDelayMs)) {
                    return;
                }
                if (chunks == setup_.quirks.holdAckOfChunk && !HoldAck(plugs)) {
                    return;
                }
                if (plugs != plugs_) {
                    // Unplugged while the acknowledgement waited: the chunk
                    // went with the mouse that took it.
                    continue;
                }
                if (chunks == setup_.interruptAfterChunks && interrupt_) {
                    // The acknowledgement waits, so that the program has
                    // taken the signal before it could start the next chunk.
                    interrupt_();
                    if (setup_.interruptTwice) {
                        // Apart, or the two would merge into one pending signal.
                        if (!Pause(kInterruptGraceMs / 3)) {
                            return;
                        }
                        interrupt_();
                    }
                    if (!Pause(kInterruptGraceMs)) {
                        return;
                    }
                }
            } else {
                uint32_t word[3];
                std::memcpy(word, frame.data(), sizeof word);
                if (word[0] == 6) {
                    unit = word[1] ? std::min<size_t>(word[1], kLargestUnit) : kLargestUnit;
                    dataLeft = word[2];
                }
            }
            // Filled before the acknowledgement goes out: the host writes
            // nothing until it has read it, so the pipe is empty now.
            if (stall && !StallOut()) {
                return;
            }
            for (const DeviceModel::Reply& reply : model_->Receive(frame.data(), frame.size())) {
                if (plugs != plugs_) {
                    break;  // no reply of the mouse that was unplugged reaches the new pipe
                }
                if ((reply.afterMs > 0 && !Pause(static_cast<int>(reply.afterMs))) ||
                    !Send(reply.bytes)) {
                    return;
                }
            }
            if (stall) {
                return;
            }
        }
    }

    DeviceSetup setup_;
    fs::path dir_;
    int outFd_ = -1;
    int inFd_ = -1;
    size_t filler_ = 0;
    bool released_ = false;
    bool ackReleased_ = false;  // the held acknowledgement may go
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    std::unique_ptr<DeviceModel> model_;
    std::atomic<unsigned> plugs_{0};  // how often unplugged
    std::function<void()> interrupt_;
    static constexpr int kInterruptGraceMs = 300;
    static constexpr int kPollMs = 10;  // how long the player waits for bytes at a time
};

class ScenarioRun : public Run {
public:
    ScenarioRun(const Context& context, const Scenario& scenario)
        : c_(context), s_(scenario)
    {
        outcome_.context = &context;
        outcome_.work = context.runs / scenario.group / scenario.name;
    }

    void Release(size_t device) override
    {
        if (device < devices_.size()) {
            devices_[device]->Release();
        }
    }

    void CreatePipe(size_t device, int pipe) override
    {
        if (device < devices_.size()) {
            const std::string error = devices_[device]->CreatePipe(pipe);
            if (!error.empty()) {
                setupErrors_.push_back(error);
            }
        }
    }

    void Flag(const std::string& name) override
    {
        std::ofstream(outcome_.work / name) << "go\n";
    }

    void Plug(const std::string& instance, bool linked) override
    {
        const pid_t pid = Spawn({"wine", c_.host.string(), "--plug",
                                 InterfaceKey(c_, instance) + (linked ? "=1" : "=0"), WindowsPath(c_.dll)},
                                WineEnvironment(), outcome_.work, outcome_.work / "plug-output.txt");
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            setupErrors_.push_back("plugging " + instance + " failed");
        }
    }

    void Unplug(size_t device) override
    {
        if (device < devices_.size()) {
            Plug(s_.devices[device].instance, false);
            devices_[device]->Unplug();
        }
    }

    void ProbePeers(size_t device) override
    {
        if (device < devices_.size()) {
            const std::vector<PipePeers> found = devices_[device]->Peers();
            outcome_.peers.insert(outcome_.peers.end(), found.begin(), found.end());
        }
    }

    void PlugInAgain(size_t device) override
    {
        if (device < devices_.size()) {
            if (const std::string error = devices_[device]->PlugIn(); !error.empty()) {
                setupErrors_.push_back(error);
            }
            Plug(s_.devices[device].instance, true);
        }
    }

    std::vector<std::string> Execute()
    {
        std::error_code ignored;
        fs::remove_all(outcome_.work, ignored);
        fs::create_directories(outcome_.work);
        if (s_.prepare) {
            s_.prepare(c_, outcome_.work);
        }
        if (std::string e = InstallNewdev(); !e.empty()) {
            return {e};
        }
        fs::path host = c_.host;
        if (s_.hostBesideNewdev) {
            if (std::string e = CopyInto(outcome_.work / "app", {c_.host, c_.newdev}); !e.empty()) {
                return {e};
            }
            host = outcome_.work / "app" / c_.host.filename();
        }
        std::string plug;
        for (const char* instance : kInstances) {
            fs::remove(DeviceLink(c_, instance), ignored);
            bool linked = false;
            for (const DeviceSetup& d : s_.devices) {
                linked = linked || (d.instance == instance && d.linked);
            }
            plug += (plug.empty() ? "" : ";") + InterfaceKey(c_, instance) + "=" +
                    (linked ? "1" : "0");
        }
        for (DeviceSetup d : s_.devices) {
            if (d.modelVersion == kImageVersion) {
                d.modelVersion = ImageVersion(c_.image);
            }
            const fs::path dir = outcome_.work / Lower(d.instance);
            devices_.push_back(std::make_unique<SimDevice>(d, dir, [this] {
                if (const pid_t pid = child_; pid > 0) {
                    kill(pid, SIGINT);  // the program this run started, by its id
                }
            }));
            if (std::string e = devices_.back()->Open(); !e.empty()) {
                return {"device " + d.instance + ": " + e};
            }
            fs::create_directory_symlink(dir, DeviceLink(c_, d.instance), ignored);
            if (ignored) {
                return {"cannot link " + DeviceLink(c_, d.instance).string()};
            }
        }
        for (auto& device : devices_) {
            device->Start();
        }

        std::vector<std::string> args = {"wine", host.string()};
        if (s_.byOrdinal) {
            args.push_back("--by-ordinal");
        }
        args.push_back("--plug");
        args.push_back(plug);
        args.push_back(WindowsPath(c_.dll));
        for (std::string step : s_.steps) {
            Substitute(step, "{image}", WindowsPath(c_.image));
            for (const char* instance : kInstances) {
                Substitute(step, "{" + std::string(instance) + "}", InterfaceKey(c_, instance));
            }
            args.push_back(step);
        }
        std::string error = s_.window ? RunWindow(plug) : s_.tool ? RunTool(plug) : RunHost(args);

        for (auto& device : devices_) {
            device->Finish();
            outcome_.devices.push_back(device->record);
        }
        std::ifstream record(outcome_.work / "newdev-calls.txt");
        for (std::string line; std::getline(record, line);) {
            Fields fields;
            if (line.rfind("install", 0) == 0 && ParseFields(line, 7, fields)) {
                outcome_.installs.push_back(fields);
            } else if (line.rfind("loaded", 0) == 0 && ParseFields(line, 6, fields)) {
                outcome_.newdevLoads.push_back(fields);
            }
        }
        std::ifstream versionRecord(outcome_.work / "version-loads.txt");
        for (std::string line; std::getline(versionRecord, line);) {
            Fields fields;
            if (line.rfind("called", 0) == 0 && ParseFields(line, 6, fields)) {
                outcome_.versionCalls.push_back(fields);
            }
        }
        std::ifstream errors(outcome_.work / "host-stderr.txt");
        outcome_.hostErrors.assign(std::istreambuf_iterator<char>(errors), {});

        std::vector<std::string> failures = setupErrors_;
        if (!error.empty()) {
            failures.push_back(error);
        }
        Checker checker;
        if (s_.window) {
            CheckWindowFrame(checker);
        } else if (!s_.tool) {
            CheckFrame(checker);
        }
        if (s_.check && (s_.tool || s_.window ? error.empty() : outcome_.load.Int("ok") == 1)) {
            s_.check(outcome_, checker);
        }
        failures.insert(failures.end(), checker.Failures().begin(), checker.Failures().end());
        return failures;
    }

    const Outcome& Result() const { return outcome_; }

private:
    struct Pending {
        Clock::time_point due;
        const Action* action;
    };

    // The updater has no switch for the devices' presence: the test host sets
    // it first, in a run of its own with no steps. Then the updater runs from
    // a folder of its own, beside its Quorvel.dll as users install them.
    std::string RunTool(const std::string& plug)
    {
        const fs::path& program = s_.kit ? c_.kitHost : c_.tool;
        if (program.empty() || (s_.kit && c_.updateDll.empty())) {
            return s_.kit ? "no --kit-host or --update-dll: the kit's scenarios need both"
                          : "no --tool: the updater's scenarios need quorvel-update.exe";
        }
        fs::path folder;
        std::string error = SetPresence(plug);
        if (error.empty()) {
            error = InstallApp(program, &folder);
        }
        std::vector<std::string> args = {"wine", (folder / program.filename()).string()};
        if (error.empty() && s_.kit && s_.kitLibrariesApart) {
            // Found on PATH when the host starts, not in the host's folder.
            error = CopyInto(folder / "lib", {c_.updateDll, c_.dll});
            args.insert(args.begin(), {"env", "WINEPATH=" + WindowsPath(folder / "lib")});
        } else if (error.empty() && s_.kit) {
            error = CopyInto(folder, {c_.updateDll});
        }
        if (!error.empty()) {
            return error;
        }
        for (std::string argument : *s_.tool) {
            Substitute(argument, "{image}", WindowsPath(c_.image));
            args.push_back(argument);
        }
        return RunHost(args);
    }

    std::string SetPresence(const std::string& plug)
    {
        std::string error = RunHost({"wine", c_.host.string(), "--plug", plug, WindowsPath(c_.dll)});
        if (!error.empty() || outcome_.exitCode != 0 || !outcome_.done) {
            return "setting the devices' presence failed (host exit code " +
                   std::to_string(outcome_.exitCode) + "): " + outcome_.hostOutput + error;
        }
        outcome_.exitCode = -1;
        outcome_.done = false;
        outcome_.load = {};
        outcome_.hostOutput.clear();
        return {};
    }

    // The program in a folder of its own, app/, beside its Quorvel.dll as
    // users install them.
    std::string InstallApp(const fs::path& program, fs::path* folder)
    {
        *folder = outcome_.work / "app";
        std::vector<fs::path> files = {program};
        if (s_.toolBesideDll) {
            files.push_back(c_.dll);
        }
        if (s_.besideVersionDouble) {
            if (c_.versionDouble.empty()) {
                return "no --version-double: this scenario plants it beside the program";
            }
            files.push_back(c_.versionDouble);
        }
        return CopyInto(*folder, files);
    }

    static std::string CopyInto(const fs::path& folder, const std::vector<fs::path>& files)
    {
        std::error_code failed;
        fs::create_directories(folder, failed);
        for (const fs::path& file : files) {
            fs::copy_file(file, folder / file.filename(), fs::copy_options::overwrite_existing,
                          failed);
            if (failed) {
                return "cannot copy " + file.string() + ": " + failed.message();
            }
        }
        return {};
    }

    // The double where the library loads newdev.dll from, afresh for each
    // scenario, so that a rebuilt double is the one under test whatever the
    // prefix held before.
    std::string InstallNewdev() const
    {
        std::error_code failed;
        fs::copy_file(c_.newdev, SystemFolder(c_) / "newdev.dll",
                      fs::copy_options::overwrite_existing, failed);
        return failed ? "cannot put the installer double into " + SystemFolder(c_).string() +
                            ": " + failed.message()
                      : std::string();
    }

    // The window's scenarios: the updater started in the scenario's folder
    // on the suite's X display, and the driver, whose lines are read as the
    // test host's are. The outcome's exit code is the updater's.
    std::string RunWindow(const std::string& plug)
    {
        if (c_.updater.empty() || c_.driver.empty()) {
            return "no --updater or --driver: the window's scenarios need both";
        }
        fs::path folder;
        std::string error = SetPresence(plug);
        if (error.empty()) {
            error = InstallApp(c_.updater, &folder);
        }
        if (error.empty()) {
            display_ = SharedDisplay(&error);
        }
        const int dpi = s_.dpi ? s_.dpi : c_.dpi;
        if (error.empty() && dpi) {
            error = SetDpi(dpi);
        }
        if (error.empty() && !s_.colours.empty()) {
            error = SetColours(true);
        }
        if (!error.empty()) {
            return error;
        }
        std::vector<std::string> args = {"wine", (folder / c_.updater.filename()).string()};
        for (std::string argument : *s_.window) {
            Substitute(argument, "{image}", WindowsPath(c_.image));
            Substitute(argument, "{work}", WindowsPath(outcome_.work));
            args.push_back(argument);
        }
        const pid_t updater = Spawn(args, WineEnvironment(), outcome_.work, outcome_.work / "updater-output.txt");
        if (updater < 0) {
            return "cannot start the updater";
        }
        std::vector<std::string> driver = {"wine", c_.driver.string()};
        for (std::string step : s_.steps) {
            Substitute(step, "{image}", WindowsPath(c_.image));
            Substitute(step, "{work}", WindowsPath(outcome_.work));
            for (const char* instance : kInstances) {
                Substitute(step, "{" + std::string(instance) + "}", InterfaceKey(c_, instance));
            }
            driver.push_back(step);
        }
        error = RunHost(driver);
        outcome_.driverExitCode = outcome_.exitCode;
        int status = 0;
        const Clock::time_point waiting = Clock::now();
        bool ended = false;
        while (!(ended = waitpid(updater, &status, WNOHANG) == updater) && MsSince(waiting) < kUpdaterEndMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            kill(updater, SIGKILL);  // the updater this run started, by its id
            waitpid(updater, &status, 0);
            error += (error.empty() ? "" : "; ") + std::string("the updater did not end and was killed");
        }
        outcome_.exitCode = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (dpi) {
            const std::string restored = SetDpi(0);
            error += error.empty() || restored.empty() ? restored : "; " + restored;
        }
        if (!s_.colours.empty()) {
            const std::string restored = SetColours(false);
            error += error.empty() || restored.empty() ? restored : "; " + restored;
        }
        std::ifstream output(outcome_.work / "updater-output.txt");
        outcome_.updaterOutput.assign(std::istreambuf_iterator<char>(output), {});
        return error;
    }

    // The prefix's DPI (LogPixels) for the programs started from now on;
    // 0: back to Wine's 96.
    std::string SetDpi(int dpi)
    {
        const std::vector<std::string> command =
            dpi ? std::vector<std::string>{"wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                                           "/t", "REG_DWORD", "/d", std::to_string(dpi), "/f"}
                : std::vector<std::string>{"wine", "reg", "delete", "HKCU\\Control Panel\\Desktop", "/v",
                                           "LogPixels", "/f"};
        const pid_t pid = Spawn(command, WineEnvironment(), outcome_.work, outcome_.work / "reg-output.txt");
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
            return "setting the DPI to " + std::to_string(dpi ? dpi : 96) + " failed";
        }
        return {};
    }

    // The scenario's colour scheme for the programs started from now on, or
    // its values removed (Wine's own colours again), in one registry import.
    std::string SetColours(bool set)
    {
        const fs::path file = outcome_.work / (set ? "colours.reg" : "colours-removed.reg");
        {
            std::ofstream reg(file);
            reg << "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Control Panel\\Colors]\r\n";
            for (const auto& [name, value] : s_.colours) {
                reg << "\"" << name << "\"=" << (set ? "\"" + value + "\"" : "-") << "\r\n";
            }
        }
        const pid_t pid = Spawn({"wine", "reg", "import", WindowsPath(file)}, WineEnvironment(), outcome_.work,
                                outcome_.work / "reg-output.txt");
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return set ? "setting the colour scheme failed" : "removing the colour scheme failed";
        }
        return {};
    }

    // A screenshot for the driver's "shot NAME" step, when asked for
    // (--shots) or kept for the scenario's check, then the driver's signal to go on.
    void Shot(const std::string& name)
    {
        const auto import = [this](const std::vector<std::string>& picture) {
            std::vector<std::string> args = {"import", "-window", "root"};
            args.insert(args.end(), picture.begin(), picture.end());
            const pid_t pid = Spawn(args, {"DISPLAY=" + display_, "PATH=/usr/bin:/bin"}, outcome_.work,
                                    outcome_.work / "import-output.txt");
            int status = 0;
            if (pid > 0) {
                waitpid(pid, &status, 0);
            }
        };
        if (!c_.shots.empty() && !display_.empty()) {
            std::error_code ignored;
            fs::create_directories(c_.shots, ignored);
            import({"-trim", "+repage", (c_.shots / (c_.arch + "-" + name + ".png")).string()});
        }
        if (s_.rawShots && !display_.empty()) {
            import({"-depth", "8", "RGB:" + (outcome_.work / (name + ".rgb")).string()});
        }
        Flag(name + ".shot");
    }

    // The host's environment: this process's, with the prefix's and the
    // scenario's settings in place of any of their own; the scenario's also
    // in place of the suite's.
    std::vector<std::string> WineEnvironment() const
    {
        std::vector<std::string> env;
        auto set = [&env, this](const std::string& key, const std::string& value) {
            if (!s_.env.count(key)) {
                env.push_back(key + "=" + value);
            }
        };
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            static const char* const kOwn[] = {"WINEPREFIX=", "WINEARCH=", "WINEDEBUG=",
                                               "WINEDLLOVERRIDES=", "QV_NEWDEV_", "QV_VERSION_", "DISPLAY="};
            bool own = false;
            for (const char* prefix : kOwn) {
                own = own || entry.rfind(prefix, 0) == 0;
            }
            if (!own) {
                env.push_back(entry);
            }
        }
        set("WINEPREFIX", c_.prefix.string());
        set("WINEARCH", c_.arch);
        // QV_WINE_DEBUG: Wine's channels for a look at one scenario.
        const char* debug = std::getenv("QV_WINE_DEBUG");
        set("WINEDEBUG", debug ? debug : "-all");
        // The double in the system folder, not Wine's own newdev.
        set("WINEDLLOVERRIDES", "newdev=n");
        set("QV_NEWDEV_RECORD", "newdev-calls.txt");
        set("QV_VERSION_RECORD", "version-loads.txt");
        if (!display_.empty()) {
            set("DISPLAY", display_);
        }
        for (const auto& [key, value] : s_.env) {
            env.push_back(key + "=" + value);
        }
        return env;
    }

    std::string RunHost(const std::vector<std::string>& args)
    {
        const std::vector<std::string> env = WineEnvironment();
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return "pipe failed";
        }
        const Clock::time_point start = Clock::now();
        const pid_t pid = Spawn(args, env, outcome_.work, outcome_.work / "host-stderr.txt", out[1]);
        close(out[1]);
        if (pid < 0) {
            close(out[0]);
            return "fork failed";
        }
        child_ = pid;
        fcntl(out[0], F_SETFL, O_NONBLOCK);

        std::string buffer;
        std::vector<Pending> pending;
        int status = 0;
        bool exited = false;
        for (;;) {
            // Short polls: actions fall due between the host's lines, too.
            pollfd p = {out[0], POLLIN, 0};
            poll(&p, 1, 20);
            char chunk[4096];
            ssize_t n;
            while ((n = read(out[0], chunk, sizeof chunk)) > 0) {
                buffer.append(chunk, static_cast<size_t>(n));
            }
            for (size_t eol; (eol = buffer.find('\n')) != std::string::npos;) {
                Line(buffer.substr(0, eol), pending);
                buffer.erase(0, eol + 1);
            }
            const Clock::time_point now = Clock::now();
            for (size_t i = 0; i < pending.size();) {
                if (pending[i].due <= now) {
                    const Action* action = pending[i].action;
                    pending.erase(pending.begin() + static_cast<long>(i));
                    action->act(*this);
                } else {
                    ++i;
                }
            }
            if (exited) {
                break;  // one more read after the exit took what was left
            }
            exited = waitpid(pid, &status, WNOHANG) == pid;
            if (!exited && MsSince(start) > s_.limitMs) {
                kill(pid, SIGKILL);  // the host this run started, by its id
                waitpid(pid, &status, 0);
                outcome_.killed = true;
                exited = true;
            }
        }
        child_ = -1;
        close(out[0]);
        outcome_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome_.killed ? "the host did not end within " + std::to_string(s_.limitMs) +
                                     " ms and was killed"
                               : std::string();
    }

    void Line(const std::string& line, std::vector<Pending>& pending)
    {
        outcome_.hostOutput += line + "\n";
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "load") {
            ParseFields(line, 4, outcome_.load);
        } else if (kind == "done") {
            outcome_.done = true;
        } else if (kind == "begin" || kind == "end" || kind == "item") {
            int index = 0;
            std::string name;
            in >> index >> name;
            Step& step = outcome_.steps[index];
            const std::streamoff read = in.tellg();
            const size_t at = read < 0 ? line.size() : static_cast<size_t>(read);
            if (kind == "begin") {
                step.name = name;
                step.begun = true;
                if (name.rfind("shot-", 0) == 0) {
                    Shot(name.substr(5));
                }
            } else if (kind == "end") {
                step.ended = true;
                ParseFields(line, at, step.end);
            } else {
                Fields fields;
                ParseFields(line, at, fields);
                step.items.emplace_back(name, fields);
            }
            if (kind != "item") {
                const Action::When when = kind == "begin" ? Action::Begin : Action::End;
                for (const Action& action : s_.actions) {
                    if (action.when == when && action.step == index) {
                        pending.push_back(
                            {Clock::now() + std::chrono::milliseconds(action.delayMs), &action});
                    }
                }
            }
        }
    }

    // What every scenario needs before its own checks mean anything.
    void CheckFrame(Checker& c) const
    {
        c.Eq("host exit code", outcome_.exitCode, 0);
        c.Eq("Quorvel.dll loaded", outcome_.load.Int("ok"), 1);
        c.Eq("the exports resolved", outcome_.load.Int("resolved"), 1);
        c.True(outcome_.done, "the host ran every step");
        for (size_t i = 1; i <= s_.steps.size(); ++i) {
            const auto it = outcome_.steps.find(static_cast<int>(i));
            if (it == outcome_.steps.end() || !it->second.ended) {
                c.Fail("step " + std::to_string(i) + " (" + s_.steps[i - 1] + ") did not end");
            } else if (it->second.end.Has("error")) {
                c.Fail("step " + std::to_string(i) + ": " + it->second.end.Str("error"));
            }
        }
    }

    // The driver reached every state it waited for.
    void CheckWindowFrame(Checker& c) const
    {
        c.Eq("the driver found the window", outcome_.load.Int("ok"), 1);
        c.True(outcome_.done, "the driver ran to its end");
        for (size_t i = 1; i <= s_.steps.size(); ++i) {
            const auto it = outcome_.steps.find(static_cast<int>(i));
            if (it == outcome_.steps.end() || !it->second.ended) {
                c.Fail("driver step " + std::to_string(i) + " (" + s_.steps[i - 1] + ") did not end");
                break;
            }
            if (it->second.end.Int("result") != 1 || it->second.end.Has("error")) {
                c.Fail("driver step " + std::to_string(i) + " (" + s_.steps[i - 1] +
                       ") did not reach its state: " + it->second.end.Str("text"));
                break;
            }
        }
        c.Eq("driver exit code", outcome_.driverExitCode, 0);
    }

    static constexpr int kUpdaterEndMs = 10000;

    const Context& c_;
    const Scenario& s_;
    Outcome outcome_;
    std::string display_;  // the X display of the window's scenarios
    std::vector<std::unique_ptr<SimDevice>> devices_;
    std::vector<std::string> setupErrors_;
    std::atomic<pid_t> child_{-1};  // the program running now, for an interruption
};

}  // namespace

// ---- Fields and steps

std::string Fields::Str(const std::string& key) const
{
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second.text;
}

long long Fields::Int(const std::string& key, long long absent) const
{
    const auto it = values.find(key);
    if (it == values.end() || it->second.quoted || it->second.text.empty()) {
        return absent;
    }
    return std::stoll(it->second.text, nullptr, 0);
}

double Fields::Real(const std::string& key) const
{
    const auto it = values.find(key);
    return it == values.end() ? std::nan("") : std::strtod(it->second.text.c_str(), nullptr);
}

bool Fields::IsNull(const std::string& key) const
{
    const auto it = values.find(key);
    return it != values.end() && !it->second.quoted && it->second.text == "null";
}

std::vector<Fields> Step::Items(const std::string& kind) const
{
    std::vector<Fields> out;
    for (const auto& [k, fields] : items) {
        if (k == kind) {
            out.push_back(fields);
        }
    }
    return out;
}

const Step& Outcome::At(int index) const
{
    static const Step kMissing;
    const auto it = steps.find(index);
    return it == steps.end() ? kMissing : it->second;
}

// ---- Checker

void Checker::Eq(const std::string& what, long long actual, long long expected)
{
    if (actual != expected) {
        Fail(what + ": " + std::to_string(actual) + ", expected " + std::to_string(expected));
    }
}

namespace {

std::string Printable(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return "\"" + out + "\"";
}

}  // namespace

void Checker::Eq(const std::string& what, const std::string& actual, const std::string& expected)
{
    if (actual != expected) {
        Fail(what + ": " + Printable(actual) + ", expected " + Printable(expected));
    }
}

void Checker::Near(const std::string& what, double actual, double expected)
{
    if (!(std::fabs(actual - expected) <= 1e-12 * std::max(1.0, std::fabs(expected)))) {
        char text[96];
        std::snprintf(text, sizeof text, ": %.17g, expected %.17g", actual, expected);
        Fail(what + text);
    }
}

void Checker::Between(const std::string& what, long long actual, long long low, long long high)
{
    if (actual < low || actual > high) {
        Fail(what + ": " + std::to_string(actual) + ", expected " + std::to_string(low) + ".." +
             std::to_string(high));
    }
}

void Checker::Bytes(const std::string& what, const qvwine::Bytes& actual,
                    const qvwine::Bytes& expected)
{
    if (actual == expected) {
        return;
    }
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    const size_t from = at > 8 ? at - 8 : 0;
    auto slice = [from](const qvwine::Bytes& b) {
        return qvwine::Bytes(b.begin() + static_cast<long>(std::min(from, b.size())), b.end());
    };
    Fail(what + ": " + std::to_string(actual.size()) + " bytes, expected " +
         std::to_string(expected.size()) + "; first difference at " + std::to_string(at) +
         "\n      got      [" + std::to_string(from) + "..] " + Hex(slice(actual)) +
         "\n      expected [" + std::to_string(from) + "..] " + Hex(slice(expected)));
}

void Checker::Result(const Outcome& o, int step, long long result)
{
    Eq("step " + std::to_string(step) + " " + o.At(step).name + " result",
       o.At(step).end.Int("result"), result);
}

void Checker::Result(const Outcome& o, int step, long long result, long long count)
{
    Result(o, step, result);
    Eq("step " + std::to_string(step) + " " + o.At(step).name + " count",
       o.At(step).end.Int("count"), count);
}

void Checker::Message(const Outcome& o, int step, const std::string& operation, long long code)
{
    const Fields& f = o.At(step).end;
    const std::string where = "step " + std::to_string(step) + " last-error message";
    if (!f.Has("msg") || f.IsNull("msg")) {
        Fail(where + ": null, expected " + operation + " failed with error " +
             std::to_string(code));
        return;
    }
    if (f.Int("code") != code) {
        Fail(where + ": " + Printable(f.Str("msg")) + ", expected " + operation +
             " failed with error " + std::to_string(code));
        return;
    }
    const std::string fm = f.Str("fm");
    True(fm.size() > 2 && fm.compare(fm.size() - 2, 2, "\r\n") == 0,
         where + ": the system text for " + std::to_string(code) +
             " should end in its line break: " + Printable(fm));
    Eq(where, f.Str("msg"), operation + " failed with error " + std::to_string(code) + ": " + fm);
    Eq(where + " pointer stable across two calls", f.Int("stable"), 1);
}

void Checker::NullMessage(const Outcome& o, int step)
{
    const Fields& f = o.At(step).end;
    if (!f.IsNull("msg")) {
        Fail("step " + std::to_string(step) + " last-error message: " + Printable(f.Str("msg")) +
             ", expected null");
    }
}

// ---- Helpers

Bytes Block(uint32_t code, uint32_t param1, uint32_t param2)
{
    Bytes out;
    for (const uint32_t word : {code, param1, param2}) {
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    return out;
}

Bytes VersionReply(const std::string& text)
{
    Bytes out(160, 0);
    out[0] = 1;
    std::copy(text.begin(), text.end(), out.begin() + 64);
    return out;
}

Bytes PatternBytes(uint32_t seed, size_t size)
{
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) {
        out[i] = PatternByte(seed, i);
    }
    return out;
}

Bytes Concat(const std::vector<Bytes>& pieces)
{
    Bytes out;
    for (const Bytes& piece : pieces) {
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

Bytes ReadFileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string WindowsPath(const fs::path& path)
{
    std::string text = "Z:" + fs::absolute(path).lexically_normal().string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

void PlantedVersionUnused(const Outcome& o, Checker& c)
{
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        return text;
    };
    const std::string folder = lower(WindowsPath(o.work / "app") + "\\");
    for (const Fields& call : o.versionCalls) {
        c.True(lower(call.Str("caller")).rfind(folder, 0) != 0,
               "the planted version.dll's " + call.Str("function") + " was called by " + call.Str("caller"));
    }
}

std::string InfPath(const Context& context)
{
    const std::string dll = WindowsPath(context.dll);
    return dll.substr(0, dll.rfind('\\') + 1) +
           (context.Wow64() ? "bulknelta64.inf" : "bulknelta32.inf");
}

fs::path SystemFolder(const Context& context)
{
    return context.prefix / "drive_c" / "windows" / (context.Wow64() ? "syswow64" : "system32");
}

std::string Hex(const Bytes& bytes, size_t limit)
{
    std::string out;
    char hex[4];
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        out += (i ? " " : "") + std::string(hex);
    }
    if (bytes.size() > limit) {
        out += " ...";
    }
    return out;
}

ScenarioResult RunScenario(const Context& context, const Scenario& scenario, bool modelAvailable)
{
    ScenarioResult result;
    if (scenario.needsModel && !modelAvailable) {
        result.skipped = true;
        return result;
    }
    const Clock::time_point start = Clock::now();
    ScenarioRun run(context, scenario);
    result.failures = run.Execute();
    result.ms = MsSince(start);
    if (!result.failures.empty() || context.verbose) {
        const Outcome& o = run.Result();
        std::string report = "    host output:\n";
        std::istringstream lines(o.hostOutput);
        for (std::string line; std::getline(lines, line);) {
            report += "      | " + (line.size() > 400 ? line.substr(0, 400) + " ..." : line) + "\n";
        }
        for (const DeviceRecord& d : o.devices) {
            report += "    " + d.instance + " received " + std::to_string(d.received.size()) +
                      " bytes: " + Hex(d.received) + "\n";
            if (!d.leftIn.empty()) {
                report += "    " + d.instance + " left waiting: " + Hex(d.leftIn) + "\n";
            }
        }
        if (!o.hostErrors.empty()) {
            report += "    host stderr (tail):\n      " +
                      o.hostErrors.substr(o.hostErrors.size() > 1500 ? o.hostErrors.size() - 1500
                                                                     : 0) +
                      "\n";
        }
        result.report = report;
    }
    return result;
}

}  // namespace qvwine
