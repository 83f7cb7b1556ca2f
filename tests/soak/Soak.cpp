// The soak: thousands of whole updates with quorvel-update's procedure on the
// simulated mouse, on the virtual clock, each with faults from a seeded plan
// (lost, late, short, split, duplicated and damaged transfers, stalls, errors,
// the device vanishing). Every update runs in a child process of its own: the
// library's module state and its pipe handles live as long as the process, so
// fork() is what gives each run a fresh library. The parent never calls the
// library, so each child starts from the state of a library just loaded.
//
// After each run, in the child:
// - success: the mouse committed exactly the image, once, and reports its version;
// - failure: the procedure says what went wrong, and the mouse holds either its
//   old firmware or the whole new image, never anything else;
// - the virtual time stayed within what the waits of the run allow;
// - the simulation saw no misuse of the system.
// In the parent: the child ended normally (no crash, no signal) within its
// real-time budget.
//
// Usage: qv_soak [--runs N] [--seed S] [--only I]
//   --only I runs the I-th update alone, in this process, and describes its plan.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/posix/sim/Faults.h"
#include "platform/posix/sim/FirmwareModel.h"
#include "platform/posix/sim/Sim.h"
#include "programs/core/FirmwareImage.h"
#include "programs/core/Procedure.h"
#include "programs/core/QuorvelApi.h"
#include "programs/gen-image/ImageGenerator.h"
#include "programs/quorvel-update/DefectWords.h"

namespace {

constexpr unsigned kDefaultRuns = 5000;
constexpr uint64_t kDefaultSeed = 0x51C0A4E1;
constexpr const char* kOldVersion = "1.05";
constexpr const char* kNewVersion = "1.06";
// Images of one exact chunk, of two, of five with a short last one, and the
// sample image the library embeds.
constexpr size_t kImageSizes[] = {3072, 2 * 3072, 4 * 3072 + 700, kDefaultImageSize};
constexpr unsigned kMaxFaultsPerRun = 3;
// A child that has not finished after this much real time hangs.
constexpr unsigned kRealSecondsPerRun = 20;
// After this many violations the rest is not run: under the sanitizers each
// crashing child costs a report, and the first few say what there is to say.
constexpr unsigned kMaxViolations = 10;

// The longest one transfer can take: the driver's pipe timeout in blocking
// mode (5000 ms), which is above the overlapped wait (2000 ms) with an
// immediate cancellation.
constexpr uint64_t kLongestTransferMs = 5000;
// A reply collection gives up after three empty reads; a damaged reply comes
// in at most two pieces, each of which may come twice.
constexpr uint64_t kReadsPerReply = 3 + 2 * 2;

struct Run {
    unsigned index;
    uint64_t seed;
    bool blocking;
    size_t imageSize;
    unsigned chunks;
    unsigned transfers;  // write transfers of a whole update
    qvsim::FaultPlan plan;
};

uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ x >> 30) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ x >> 27) * 0x94D049BB133111EBull;
    return x ^ x >> 31;
}

Run PlanRun(uint64_t baseSeed, unsigned index)
{
    Run run;
    run.index = index;
    run.seed = Mix(baseSeed ^ Mix(index));
    run.blocking = (run.seed >> 7) & 1;
    run.imageSize = kImageSizes[(run.seed >> 9) % std::size(kImageSizes)];
    run.chunks = static_cast<unsigned>((run.imageSize + kWriteUnit - 1) / kWriteUnit);
    // Version, write query, initialisation, write initialisation, the chunks,
    // the update, the version read back.
    run.transfers = 4 + run.chunks + 2;
    run.plan = qvsim::RandomFaultPlan(run.seed, run.transfers, kMaxFaultsPerRun);
    return run;
}

// Each transfer is a write and at most one reply collection.
uint64_t VirtualBoundMs(const Run& run)
{
    return run.transfers * kLongestTransferMs * (1 + kReadsPerReply);
}

const FirmwareImage& Image(size_t size)
{
    static std::map<size_t, FirmwareImage> images;
    auto found = images.find(size);
    if (found != images.end()) {
        return found->second;
    }
    ImageOptions options;
    options.size = size;
    options.version = kNewVersion;
    const GeneratedImage generated = GenerateSampleImage(options);
    if (!generated.ok) {
        std::fprintf(stderr, "soak: cannot generate a %zu-byte image: %s\n", size, generated.error.c_str());
        std::exit(2);
    }
    const ImageCheck check = CheckImage("soak.s19", generated.bytes);
    if (!check.ok) {
        std::fprintf(stderr, "soak: the generated image is refused: %s\n", ImageFaultText(check.fault).c_str());
        std::exit(2);
    }
    return images.emplace(size, check.image).first->second;
}

QuorvelApi Exports()
{
    QuorvelApi api;
    LibraryLoad load;
    if (!LoadQuorvelApi(&api, &load)) {
        std::fprintf(stderr, "soak: %s\n", LoadFaultText(load).c_str());
        std::exit(2);
    }
    return api;
}

// What a child reports to the parent.
struct Report {
    bool ok = false;
    int step = 0;          // UpdateStep of the failure
    bool violated = false; // a check failed
    uint64_t virtualMs = 0;
    char detail[400] = {};
};

void Note(Report& report, const std::string& text)
{
    report.violated = true;
    std::snprintf(report.detail, sizeof report.detail, "%s", text.c_str());
}

// One whole update; runs in the child (or alone with --only).
Report Update(const Run& run)
{
    const FirmwareImage& image = Image(run.imageSize);
    qvsim::FirmwareModelOptions modelOptions;
    modelOptions.version = kOldVersion;
    qvsim::FirmwareModel model(modelOptions);
    const qvsim::DeviceId device = qvsim::Attach();
    qvsim::SetJournal(false);
    qvsim::SetRecording(device, false);
    qvsim::AttachFaultyFirmwareModel(device, model, run.plan);

    UpdateOptions options;
    options.blocking = run.blocking;
    const uint64_t start = qvsim::NowMicroseconds();
    const UpdateResult result = RunUpdate(Exports(), image, options);

    Report report;
    report.ok = result.ok;
    report.step = static_cast<int>(result.failure.step);
    report.virtualMs = (qvsim::NowMicroseconds() - start) / 1000;

    const bool committed = model.Commits() > 0;
    if (result.ok) {
        if (model.Image() != image.bytes || model.Commits() != 1 || model.Version() != image.version ||
            result.newVersion != image.versionNumber) {
            Note(report, "success reported, but the mouse holds " + std::to_string(model.Image().size()) +
                             " bytes, version " + model.Version() + ", after " +
                             std::to_string(model.Commits()) + " commits");
        }
    } else {
        if (result.failure.problem == Problem::None) {
            Note(report, std::string("failure without a problem at step ") + FactsOf(result.failure.step).key);
        }
        if (committed ? model.Image() != image.bytes || model.Version() != image.version
                      : !model.Image().empty() || model.Version() != kOldVersion) {
            Note(report, "after a failure the mouse holds " + std::to_string(model.Image().size()) +
                             " bytes, version " + model.Version());
        }
    }
    if (report.virtualMs > VirtualBoundMs(run)) {
        Note(report, "took " + std::to_string(report.virtualMs) + " ms of virtual time, at most " +
                         std::to_string(VirtualBoundMs(run)) + " allowed");
    }
    if (!qvsim::Faults().empty()) {
        Note(report, "the simulation saw a misuse: " + qvsim::Faults().front());
    }
    if (!report.violated && !result.ok) {
        std::snprintf(report.detail, sizeof report.detail, "%s %s", ProblemKey(result.failure.problem),
                      result.failure.libraryMessage.c_str());
    }
    return report;
}

// Runs the update in a child; a crash, a signal or the real-time budget running
// out comes back as a violation.
Report UpdateInChild(const Run& run)
{
    int channel[2];
    if (pipe(channel) != 0) {
        std::perror("soak: pipe");
        std::exit(2);
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("soak: fork");
        std::exit(2);
    }
    if (child == 0) {
        close(channel[0]);
        alarm(kRealSecondsPerRun);
        const Report report = Update(run);
        const ssize_t written = write(channel[1], &report, sizeof report);
        _exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 3);
    }
    close(channel[1]);
    Report report;
    size_t got = 0;
    while (got < sizeof report) {
        const ssize_t n = read(channel[0], reinterpret_cast<char*>(&report) + got, sizeof report - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        report = Report{};
        Note(report, WTERMSIG(status) == SIGALRM
                         ? "hung: no end after " + std::to_string(kRealSecondsPerRun) + " s of real time"
                         : "crashed with signal " + std::to_string(WTERMSIG(status)) + " (" +
                               strsignal(WTERMSIG(status)) + ")");
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != sizeof report) {
        report = Report{};
        Note(report, "the child ended without a report, exit status " + std::to_string(WEXITSTATUS(status)) +
                         " (a sanitizer ends a process with 1; its report is above)");
    }
    return report;
}

struct Tally {
    unsigned runs = 0;
    unsigned succeeded = 0;
    unsigned failed = 0;
};

bool ParseNumber(const char* text, uint64_t* value)
{
    char* end = nullptr;
    *value = std::strtoull(text, &end, 0);
    return end && *end == 0 && end != text;
}

}  // namespace

int main(int argc, char** argv)
{
    qvsim::UseSimulation();
    uint64_t runs = kDefaultRuns;
    uint64_t seed = kDefaultSeed;
    uint64_t only = UINT64_MAX;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        uint64_t* target = option == "--runs" ? &runs : option == "--seed" ? &seed : option == "--only" ? &only : nullptr;
        if (!target || i + 1 >= argc || !ParseNumber(argv[++i], target)) {
            std::fprintf(stderr, "usage: qv_soak [--runs N] [--seed S] [--only I]\n");
            return 2;
        }
    }

    if (only != UINT64_MAX) {
        const Run run = PlanRun(seed, static_cast<unsigned>(only));
        std::printf("run %u of seed 0x%" PRIx64 ": %s, %zu-byte image, plan:\n%s", run.index, seed,
                    run.blocking ? "blocking" : "overlapped", run.imageSize,
                    qvsim::DescribeFaultPlan(run.plan).c_str());
        const Report report = Update(run);
        std::printf("%s at step %s after %" PRIu64 " ms virtual: %s\n", report.ok ? "success" : "failure",
                    report.ok ? "-" : FactsOf(static_cast<UpdateStep>(report.step)).key, report.virtualMs,
                    report.detail);
        return report.violated ? 1 : 0;
    }

    // The images are generated once, before the first fork.
    for (size_t size : kImageSizes) {
        (void)Image(size);
    }

    const auto realStart = std::chrono::steady_clock::now();
    Tally total;
    Tally modes[2];
    std::map<std::string, unsigned> outcomes;
    std::map<std::string, Tally> byKind;
    unsigned faults = 0;
    unsigned violations = 0;
    uint64_t longestMs = 0;
    for (unsigned i = 0; i < runs && violations < kMaxViolations; ++i) {
        const Run run = PlanRun(seed, i);
        const Report report = UpdateInChild(run);
        longestMs = std::max(longestMs, report.virtualMs);

        std::map<std::string, bool> kinds;
        for (const qvsim::Fault& fault : run.plan.faults) {
            kinds[qvsim::FaultKindName(fault.kind)] = true;
            ++faults;
        }
        auto count = [&](Tally& tally) {
            ++tally.runs;
            ++(report.ok ? tally.succeeded : tally.failed);
        };
        count(total);
        count(modes[run.blocking ? 0 : 1]);
        for (const auto& [kind, present] : kinds) {
            count(byKind[kind]);
        }
        if (report.violated) {
            ++violations;
            ++outcomes["VIOLATION"];
            std::printf("VIOLATION in run %u (replay: qv_soak --seed 0x%" PRIx64 " --only %u): %s\n%s", i,
                        seed, i, report.detail, qvsim::DescribeFaultPlan(run.plan).c_str());
        } else {
            ++outcomes[report.ok ? std::string("success")
                                 : std::string("failed at ") + FactsOf(static_cast<UpdateStep>(report.step)).key];
        }
    }
    const double realSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();

    std::printf("soak: seed 0x%" PRIx64 ", %u whole updates with %u faults (1 to %u per update), %.1f s real\n",
                seed, total.runs, faults, kMaxFaultsPerRun, realSeconds);
    std::printf("soak: %u succeeded, %u failed with a message, %u violations; longest run %" PRIu64
                " ms virtual\n",
                total.succeeded, total.failed, violations, longestMs);
    std::printf("soak: blocking %u runs (%u succeeded), overlapped %u runs (%u succeeded)\n", modes[0].runs,
                modes[0].succeeded, modes[1].runs, modes[1].succeeded);
    std::printf("\n%-28s %6s\n", "outcome", "runs");
    for (const auto& [outcome, n] : outcomes) {
        std::printf("%-28s %6u\n", outcome.c_str(), n);
    }
    std::printf("\n%-16s %6s %9s %7s\n", "fault kind", "runs", "succeeded", "failed");
    for (const auto& [kind, tally] : byKind) {
        std::printf("%-16s %6u %9u %7u\n", kind.c_str(), tally.runs, tally.succeeded, tally.failed);
    }
    // A soak in which every update succeeded or every one failed did not
    // exercise both ends of the procedure.
    if (total.runs > 100 && (total.succeeded == 0 || total.failed == 0)) {
        std::printf("soak: every update ended the same way; the faults did not bite or always did\n");
        return 1;
    }
    if (violations >= kMaxViolations) {
        std::printf("soak: stopped after %u violations\n", violations);
    }
    return violations == 0 ? 0 : 1;
}
