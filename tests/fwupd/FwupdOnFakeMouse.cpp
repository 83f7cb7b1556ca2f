#include "tests/fwupd/FwupdOnFakeMouse.h"

#include <glib.h>
#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>

#include "programs/gen-image/ImageGenerator.h"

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

FwupdRun FwupdOnFakeMouse::Tool(const std::vector<std::string>& arguments)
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
        {"LANG", "C.UTF-8"},
        {"LC_ALL", "C.UTF-8"},
        {"NO_COLOR", "1"},
    };
    for (const auto& [name, value] : settings) {
        environment = g_environ_setenv(environment, name, value.c_str(), TRUE);
    }
    std::vector<std::string> command = {QUORVEL_FWUPDTOOL, "--plugins", "quorvel", "--no-safety-check", "-v"};
    command.insert(command.end(), arguments.begin(), arguments.end());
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
    const bool spawned = g_spawn_sync(
        nullptr, argv.data(), environment,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN),
        [](gpointer) { dup2(1, 2); }, nullptr, &out, nullptr, &status, &error);
    g_strfreev(environment);
    if (!spawned) {
        run.output = error->message;
        g_error_free(error);
        return run;
    }
    run.output = out ? out : "";
    g_free(out);
    // A case that passes shows nothing of fwupdtool's log unless asked.
    if (g_getenv("QUORVEL_FWUPD_TEST_LOG")) {
        std::fprintf(stderr, "%s\n", run.output.c_str());
    }
    if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    return run;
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
