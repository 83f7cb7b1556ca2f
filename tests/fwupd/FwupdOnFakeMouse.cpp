#include "tests/fwupd/FwupdOnFakeMouse.h"

#include <glib.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "programs/gen-image/ImageGenerator.h"

namespace {

// What a child does between fork and exec: only calls that are safe there.
struct ChildSetup {
    const char* log = nullptr;  // its stdout and stderr, or else stderr joins stdout
    const std::vector<std::pair<std::string, std::string>>* records = nullptr;
};

[[noreturn]] void FailChild(const char* why)
{
    const char* message = "quorvel fwupd test: cannot give the child a /run of its own: ";
    (void)!write(2, message, std::strlen(message));
    (void)!write(2, why, std::strlen(why));
    (void)!write(2, "\n", 1);
    _exit(125);
}

// Every child runs in a mount namespace of its own whose /run is an empty
// tmpfs but for udev's records of the fake devices: libusb in fwupd reads
// udev's record of each device it lists by the device's name (+usb:1-1),
// which outside would be the machine's record of its own device of that
// name. tools/check-no-usb.sh counts no access of udev's records in such a
// namespace, and counts every other. It takes root (CAP_SYS_ADMIN), as these
// tests have here and in CI; a child refused it says so and ends.
void SetUpChild(gpointer data)
{
    const auto& setup = *static_cast<const ChildSetup*>(data);
    if (setup.log) {
        const int fd = open(setup.log, O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
    } else {
        dup2(1, 2);
    }
    // Private first, so that the tmpfs does not reach the machine's namespace.
    if (unshare(CLONE_NEWNS) != 0) {
        FailChild("unshare(CLONE_NEWNS) refused (the fwupd tests need root)");
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0755") != 0 ||
        mkdir("/run/udev", 0755) != 0 || mkdir("/run/udev/data", 0755) != 0) {
        FailChild("mount or mkdir failed");
    }
    for (const auto& [name, text] : *setup.records) {
        char path[256] = "/run/udev/data/";
        std::strncat(path, name.c_str(), sizeof path - std::strlen(path) - 1);
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            FailChild("a udev record could not be written");
        }
        close(fd);
    }
}

}  // namespace

FwupdOnFakeMouse::FwupdOnFakeMouse(const std::string& version, uint16_t product)
    : model_(qvsim::FirmwareModelOptions{version, 1})
{
    FakeDeviceSpec spec;
    spec.product = product;
    mouse_ = bus_.Add(spec, &model_);
    gchar* folder = g_dir_make_tmp("quorvel-fwupd-XXXXXX", nullptr);
    if (!folder) {
        throw std::runtime_error("no temporary folder");
    }
    folder_ = folder;
    g_free(folder);
}

FwupdOnFakeMouse::~FwupdOnFakeMouse()
{
    ending_ = true;
    if (watcher_.joinable()) {
        watcher_.join();
    }
    StopDaemon();
    StopSystemBus();
    const gchar* argv[] = {"rm", "-rf", folder_.c_str(), nullptr};
    g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr);
}

std::string FwupdOnFakeMouse::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    const std::string path = folder_ + "/" + name;
    if (!g_file_set_contents(path.c_str(), reinterpret_cast<const gchar*>(bytes.data()),
                             static_cast<gssize>(bytes.size()), nullptr)) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

char** FwupdOnFakeMouse::Environment() const
{
    // The test bed has named its root in UMOCKDEV_DIR; the child inherits it.
    gchar** environment = g_get_environ();
    // The plugin and its quirks of the build tree, or those of an installed
    // package (tools/check-fwupd-deb.sh).
    const char* plugins = g_getenv("QUORVEL_FWUPD_PLUGIN_DIR");
    const char* quirks = g_getenv("QUORVEL_FWUPD_QUIRKS_DIR");
    const std::pair<const char*, std::string> settings[] = {
        {"LD_PRELOAD", QUORVEL_UMOCKDEV_PRELOAD},
        {"FWUPD_LIBDIR_PKG", plugins ? plugins : QUORVEL_FWUPD_PLUGIN_DIR},
        {"FWUPD_DATADIR_QUIRKS", quirks ? quirks : QUORVEL_FWUPD_TEST_QUIRKS},
        {"FWUPD_LOCALSTATEDIR", folder_ + "/state"},
        {"FWUPD_SYSCONFDIR", folder_ + "/etc"},
        {"CACHE_DIRECTORY", folder_ + "/cache"},
        {"STATE_DIRECTORY", folder_ + "/state/lib/fwupd"},
        {"CONFIGURATION_DIRECTORY", folder_ + "/etc/fwupd"},
        {"FWUPD_LOCKDIR", folder_ + "/lock"},
        {"FWUPD_RUNDIR", folder_ + "/run"},
        {"FWUPD_DBUS_SOCKET", Socket()},
        {"LANG", "C.UTF-8"},
        {"LC_ALL", "C.UTF-8"},
        {"NO_COLOR", "1"},
    };
    for (const auto& [name, value] : settings) {
        environment = g_environ_setenv(environment, name, value.c_str(), TRUE);
    }
    return environment;
}

std::string FwupdOnFakeMouse::Socket() const
{
    return folder_ + "/fwupd.socket";
}

FwupdRun FwupdOnFakeMouse::Run(std::vector<std::string> command)
{
    gchar** environment = Environment();
    std::vector<gchar*> argv;
    for (std::string& argument : command) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    FwupdRun run;
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    // stderr joins stdout in the child, so that the output keeps its order.
    const auto records = bus_.UdevRecords();
    ChildSetup setup{nullptr, &records};
    const bool spawned = g_spawn_sync(
        nullptr, argv.data(), environment,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN), SetUpChild, &setup, &out,
        nullptr, &status, &error);
    g_strfreev(environment);
    if (!spawned) {
        run.output = error->message;
        g_error_free(error);
        return run;
    }
    run.output = out ? out : "";
    g_free(out);
    // A case that passes shows nothing of fwupd's log unless asked.
    if (g_getenv("QUORVEL_FWUPD_TEST_LOG")) {
        std::fprintf(stderr, "%s\n", run.output.c_str());
    }
    if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    return run;
}

void FwupdOnFakeMouse::OnWrites(size_t writes, std::function<void()> act)
{
    watcher_ = std::thread([this, writes, act = std::move(act)] {
        while (!ending_) {
            if (bus_.Writes(mouse_).size() >= writes) {
                act();
                return;
            }
            g_usleep(1000);
        }
    });
}

std::vector<std::string> FwupdOnFakeMouse::ToolCommand(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {QUORVEL_FWUPDTOOL, "--plugins", "quorvel", "--no-safety-check", "-v"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

FwupdRun FwupdOnFakeMouse::Tool(const std::vector<std::string>& arguments)
{
    return Run(ToolCommand(arguments));
}

bool FwupdOnFakeMouse::StartDaemon(bool onlySigned)
{
    // fwupd's daemon takes only signed archives unless told otherwise.
    const std::string config = folder_ + "/etc/fwupd";
    g_mkdir_with_parents(config.c_str(), 0755);
    const std::string settings = onlySigned ? "[fwupd]\n" : "[fwupd]\nOnlyTrusted=false\n";
    WriteFile("etc/fwupd/fwupd.conf", std::vector<uint8_t>(settings.begin(), settings.end()));
    // A bus of its own stands in for the system bus, where the daemon looks
    // for polkit: with none there, it trusts a client that is root.
    if (!systemBus_) {
        // No service folder: nothing is started on the bus's behalf.
        const std::string busConfig =
            "<busconfig><listen>unix:path=" + folder_ + "/system-bus</listen><auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
            "</busconfig>\n";
        std::string bus = QUORVEL_DBUS_DAEMON;
        std::string configFile = "--config-file=" + WriteFile("bus.conf", {busConfig.begin(), busConfig.end()});
        std::string nofork = "--nofork";
        gchar* busArgv[] = {bus.data(), configFile.data(), nofork.data(), nullptr};
        const auto quiet = static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                    G_SPAWN_STDERR_TO_DEV_NULL);
        if (!g_spawn_async(nullptr, busArgv, nullptr, quiet, nullptr, nullptr, &systemBus_, nullptr)) {
            return false;
        }
        for (int i = 0; i < 500 && !g_file_test((folder_ + "/system-bus").c_str(), G_FILE_TEST_EXISTS); ++i) {
            g_usleep(10000);
        }
    }
    gchar** environment = g_environ_setenv(Environment(), "DBUS_SYSTEM_BUS_ADDRESS",
                                           ("unix:path=" + folder_ + "/system-bus").c_str(), TRUE);
    const std::string log = folder_ + "/daemon.log";
    std::string daemon = QUORVEL_FWUPD_DAEMON;
    std::string verbose = "-v";
    gchar* argv[] = {daemon.data(), verbose.data(), nullptr};
    GError* error = nullptr;
    const auto records = bus_.UdevRecords();
    ChildSetup setup{log.c_str(), &records};
    const bool spawned =
        g_spawn_async(nullptr, argv, environment, G_SPAWN_DO_NOT_REAP_CHILD, SetUpChild, &setup, &daemon_, &error);
    g_strfreev(environment);
    if (!spawned) {
        g_error_free(error);
        return false;
    }
    // Ready once it answers on its socket; it loads in a fraction of a second.
    for (int i = 0; i < 200; ++i) {
        if (g_file_test(Socket().c_str(), G_FILE_TEST_EXISTS) && Client({"get-devices"}).status == 0) {
            return true;
        }
        g_usleep(20000);
    }
    return false;
}

void FwupdOnFakeMouse::StopDaemon()
{
    if (daemon_ <= 0) {
        return;
    }
    Client({"quit"});
    // It ends within a fraction of a second; one that does not is ended.
    int status = 0;
    for (int i = 0; i < 250 && waitpid(daemon_, &status, WNOHANG) == 0; ++i) {
        g_usleep(20000);
    }
    if (kill(daemon_, 0) == 0) {
        kill(daemon_, SIGKILL);
        waitpid(daemon_, &status, 0);
    }
    g_spawn_close_pid(daemon_);
    daemon_ = 0;
    unlink(Socket().c_str());
}

void FwupdOnFakeMouse::StopSystemBus()
{
    if (systemBus_ > 0) {
        kill(systemBus_, SIGTERM);
        int status = 0;
        waitpid(systemBus_, &status, 0);
        g_spawn_close_pid(systemBus_);
        systemBus_ = 0;
    }
}

FwupdRun FwupdOnFakeMouse::Client(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {QUORVEL_FWUPDMGR, "--no-unreported-check", "--no-metadata-check",
                                        "--no-reboot-check", "--assume-yes"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Run(command);
}

std::string FwupdOnFakeMouse::DaemonLog() const
{
    gchar* text = nullptr;
    g_file_get_contents((folder_ + "/daemon.log").c_str(), &text, nullptr, nullptr);
    std::string log = text ? text : "";
    g_free(text);
    return log;
}

std::vector<uint8_t> ImageOfVersion(const std::string& version, size_t size)
{
    ImageOptions options;
    options.version = version;
    options.size = size;
    GeneratedImage image = GenerateSampleImage(options);
    if (!image.ok) {
        throw std::runtime_error(image.error);
    }
    return image.bytes;
}
