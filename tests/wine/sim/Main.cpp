// qv-wine-sim: runs scenarios of the Wine tests, each one host process under
// Wine against the devices this process simulates.
//
//   qv-wine-sim group GROUP OPTIONS      every scenario of the group, in order
//   qv-wine-sim scenario NAME OPTIONS    one scenario ("group/name")
//   qv-wine-sim list                     the scenarios, one "group/name" a line
//
// OPTIONS: --prefix DIR --arch win64|win32 --host EXE --newdev DLL --dll DLL --image FILE
//          --runs DIR --hwid VVVV:PPPP --project-version X.Y.Z [--tool EXE] [--verbose]
//          [--kit-host EXE --update-dll DLL]
//          [--updater EXE --driver EXE [--shots DIR] [--dpi N]] [--version-double DLL]
// --newdev: the installer double, which each scenario puts into the prefix's
// system folder.
// --tool: quorvel-update.exe, which the "updater" scenarios run; --updater and
// --driver: quorvel-updater.exe and the driver of its window, for the "window"
// scenarios, which put screenshots of the main states in --shots DIR.
// --version-double: the version.dll double that some of them plant beside
// the program.
// Exit status: 0 all passed, 1 a failure, 77 all skipped (the device model
// was not built in), 2 a usage error.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/wine/sim/Harness.h"

namespace {

int Usage(const char* why)
{
    std::fprintf(stderr, "qv-wine-sim: %s\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace qvwine;
    if (argc < 2) {
        return Usage("usage: qv-wine-sim group|scenario|list ...");
    }
    const std::string command = argv[1];
    const std::vector<Scenario> scenarios = AllScenarios();
    if (command == "list") {
        for (const Scenario& s : scenarios) {
            std::printf("%s/%s\n", s.group.c_str(), s.name.c_str());
        }
        return 0;
    }
    if (argc < 3) {
        return Usage("missing the group or scenario name");
    }
    const std::string target = argv[2];
    Context context;
    std::string hwid;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--verbose") {
            context.verbose = true;
            continue;
        }
        if (i + 1 >= argc) {
            return Usage(("no value for " + option).c_str());
        }
        const std::string value = argv[++i];
        if (option == "--prefix") {
            context.prefix = fs::absolute(value);
        } else if (option == "--arch") {
            context.arch = value;
        } else if (option == "--host") {
            context.host = fs::absolute(value);
        } else if (option == "--newdev") {
            context.newdev = fs::absolute(value);
        } else if (option == "--version-double") {
            context.versionDouble = fs::absolute(value);
        } else if (option == "--tool") {
            context.tool = fs::absolute(value);
        } else if (option == "--kit-host") {
            context.kitHost = fs::absolute(value);
        } else if (option == "--update-dll") {
            context.updateDll = fs::absolute(value);
        } else if (option == "--updater") {
            context.updater = fs::absolute(value);
        } else if (option == "--driver") {
            context.driver = fs::absolute(value);
        } else if (option == "--shots") {
            context.shots = fs::absolute(value);
        } else if (option == "--dpi") {
            context.dpi = std::atoi(value.c_str());
        } else if (option == "--dll") {
            context.dll = fs::absolute(value);
        } else if (option == "--image") {
            context.image = fs::absolute(value);
        } else if (option == "--runs") {
            context.runs = fs::absolute(value);
        } else if (option == "--hwid") {
            hwid = value;
        } else if (option == "--project-version") {
            context.projectVersion = value;
        } else {
            return Usage(("unknown option " + option).c_str());
        }
    }
    if (hwid.size() != 9 || hwid[4] != ':' || context.prefix.empty() || context.host.empty() ||
        context.newdev.empty() || context.dll.empty() || context.image.empty() ||
        context.runs.empty() || (context.arch != "win64" && context.arch != "win32")) {
        return Usage("--prefix, --arch, --host, --newdev, --dll, --image, --runs and "
                     "--hwid VVVV:PPPP are needed");
    }
    context.runs /= context.arch;
    context.vid = hwid.substr(0, 4);
    context.pid = hwid.substr(5);

    int ran = 0, failed = 0, skipped = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Scenario& s : scenarios) {
        const bool selected = command == "group" ? s.group == target
                                                 : s.group + "/" + s.name == target;
        if (!selected) {
            continue;
        }
        ++ran;
        const ScenarioResult result = RunScenario(context, s, DeviceModelAvailable());
        if (result.skipped) {
            ++skipped;
            std::printf("SKIP %s/%s [%s]: the device model was not built in\n", s.group.c_str(),
                        s.name.c_str(), context.arch.c_str());
        } else if (result.failures.empty()) {
            std::printf("PASS %s/%s [%s] %lld ms\n", s.group.c_str(), s.name.c_str(),
                        context.arch.c_str(), result.ms);
        } else {
            ++failed;
            std::printf("FAIL %s/%s [%s] %lld ms\n", s.group.c_str(), s.name.c_str(),
                        context.arch.c_str(), result.ms);
            for (const std::string& f : result.failures) {
                std::printf("  - %s\n", f.c_str());
            }
        }
        if (!result.report.empty()) {
            std::fputs(result.report.c_str(), stdout);
        }
        std::fflush(stdout);
    }
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    if (ran == 0) {
        return Usage(("no scenario matches " + target).c_str());
    }
    std::printf("%d scenario(s), %d failed, %d skipped, %lld ms\n", ran, failed, skipped, ms);
    if (failed) {
        return 1;
    }
    return skipped == ran ? 77 : 0;
}
