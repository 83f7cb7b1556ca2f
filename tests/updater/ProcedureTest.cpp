// The update procedure through the twelve exports against the simulated
// mouse, on the virtual clock: whole updates, a refused image, every named
// fault.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "platform/posix/sim/Faults.h"
#include "platform/posix/sim/FirmwareModel.h"
#include "programs/core/FailureFacts.h"
#include "programs/core/Procedure.h"
#include "programs/quorvel-update/DefectWords.h"
#include "tests/updater/UpdaterTestSupport.h"

namespace {

constexpr int kBlocking = 0;
constexpr int kOverlapped = 1;

const char* ModeName(int mode)
{
    return mode == kBlocking ? "Blocking" : "Overlapped";
}

// One simulated mouse with the firmware model, the plan given before the
// first transfer.
class MouseFixture {
protected:
    void Attach(const qvsim::FaultPlan& plan = {})
    {
        device = qvsim::Attach();
        qvsim::AttachFaultyFirmwareModel(device, model, plan);
        api = LinkedApi();
    }
    UpdateResult Update(bool blocking, const FirmwareImage& image = SampleImage())
    {
        UpdateOptions options;
        options.blocking = blocking;
        options.onChunk = [this](const UpdateProgress& p) { progress.push_back(p); };
        return RunUpdate(api, image, options);
    }

    qvsim::FirmwareModel model;
    qvsim::DeviceId device = -1;
    QuorvelApi api;
    std::vector<UpdateProgress> progress;
};

class WholeUpdate : public MouseFixture, public ::testing::TestWithParam<int> {};

TEST_P(WholeUpdate, CommitsTheImageAndReadsBackItsVersion)
{
    Attach();
    const FirmwareImage image = SampleImage();
    const UpdateResult result = Update(GetParam() == kBlocking, image);

    ASSERT_TRUE(result.ok) << ProblemKey(result.failure.problem) << " / " << result.failure.libraryMessage;
    EXPECT_EQ(result.oldVersion, 1.05);
    EXPECT_EQ(result.newVersion, 1.06);
    EXPECT_EQ(result.bytesSent, image.bytes.size());
    EXPECT_EQ(model.Image(), image.bytes);
    EXPECT_EQ(model.Commits(), 1u);

    // Five chunks of the image, the last one short, acknowledged in order.
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress.back().bytesSent, image.bytes.size());
    EXPECT_EQ(progress.back().chunks, 5u);
    const std::vector<qvsim::Bytes> writes = qvsim::Writes(device);
    ASSERT_EQ(writes.size(), 4u + 5u + 2u);
    EXPECT_EQ(writes[4].size(), 3072u);
    EXPECT_EQ(writes[8].size(), 700u);
    EXPECT_TRUE(qvsim::Faults().empty()) << qvsim::Faults().front();
}

TEST_P(WholeUpdate, CostsNoRealTimeOnTheVirtualClock)
{
    Attach();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Update(GetParam() == kBlocking).ok);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// The step table against a whole update: every step of it begins, in the
// order of its numbers and phases; the chunks are acknowledged only in the
// writing phase; the checking phase begins where a stop is no longer asked.
TEST_P(WholeUpdate, WalksTheStepTableInItsOrder)
{
    Attach();
    std::vector<UpdateStep> begun;
    std::vector<UpdatePhase> chunksIn;
    std::vector<UpdatePhase> stopsAskedIn;
    UpdateOptions options;
    options.blocking = GetParam() == kBlocking;
    options.onStep = [&](UpdateStep step) { begun.push_back(step); };
    options.onChunk = [&](const UpdateProgress&) { chunksIn.push_back(FactsOf(begun.back()).phase); };
    // Asked before a step begins: in the phase of the step before it.
    options.stopRequested = [&] {
        stopsAskedIn.push_back(begun.empty() ? UpdatePhase::Preparing : FactsOf(begun.back()).phase);
        return false;
    };
    ASSERT_TRUE(RunUpdate(api, SampleImage(), options).ok);

    std::set<UpdateStep> seen(begun.begin(), begun.end());
    EXPECT_EQ(seen.size(), static_cast<size_t>(UpdateStep::CheckNewVersion) + 1);
    for (size_t i = 1; i < begun.size(); ++i) {
        const StepFacts& before = FactsOf(begun[i - 1]);
        const StepFacts& now = FactsOf(begun[i]);
        EXPECT_LE(before.number, now.number) << before.key << " before " << now.key;
        EXPECT_LE(before.phase, now.phase) << before.key << " before " << now.key;
        EXPECT_EQ(now.phase == UpdatePhase::Checking, now.committing) << now.key;
    }
    EXPECT_EQ(chunksIn, std::vector<UpdatePhase>(5, UpdatePhase::Writing));
    ASSERT_FALSE(stopsAskedIn.empty());
    EXPECT_NE(stopsAskedIn.back(), UpdatePhase::Checking);
}

INSTANTIATE_TEST_SUITE_P(, WholeUpdate, ::testing::Values(kBlocking, kOverlapped),
                         [](const auto& info) { return std::string(ModeName(info.param)); });

TEST(RefusedImage, IsNeverSentAndNamesTheLine)
{
    qvsim::DeviceId device = qvsim::Attach();
    qvsim::FirmwareModel model;
    qvsim::AttachFirmwareModel(device, model);
    std::string bad = Lines({Record(0, 0, AsBytes("QVFW 1.06")), Record(1, 0x100, {1, 2, 3}),
                             Record(1, 0x103, {4, 5, 6}), Record(9, 0)});
    bad[bad.find('\n', bad.find('\n') + 1) - 1] ^= 1;  // the last checksum digit of line 2

    const ImageCheck check = CheckImage("bad.s19", AsBytes(bad));
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.fault.defect, ImageDefect::BadChecksum);
    EXPECT_EQ(check.fault.line, 2u);
    EXPECT_TRUE(qvsim::Received(device).empty());
}

// What a named fault must end in, whatever the mode. The library message is
// what the overlapped path records; the blocking path records none for
// transfers, so none may be shown there.
struct FaultCase {
    const char* fault;
    UpdateStep step;
    unsigned chunk;
    Problem problem;
    unsigned moved;  // bytes, where the problem counts them
    unsigned asked;
    const char* overlappedMessage;  // empty: no message may be shown
    TransferReason overlappedReason;
    MouseAfter mouse;
    ErrorCode overlappedCode;  // what the tool reports, in each mode
    ErrorCode blockingCode;
    // A query records its own message in either mode.
    const char* blockingMessage = "";
    TransferReason blockingReason = TransferReason::None;
};

constexpr ErrorCode kTimeout = ErrorCode::Timeout;
constexpr ErrorCode kTransfer = ErrorCode::TransferFailed;
constexpr TransferReason kWaited = TransferReason::WaitTimedOut;
constexpr TransferReason kNone = TransferReason::None;
// A read that brought part of what it asked for: the message carries no
// reason of its own (997, the read's pending start).
constexpr TransferReason kShortRead = TransferReason::Unknown;
constexpr MouseAfter kTakingData = MouseAfter::TakingData;

const FaultCase kFaultCases[] = {
    {"drop-reply", UpdateStep::ReadChunkAck, 2, Problem::AckUnread, 0, 12, "ReadPipe failed", kWaited, kTakingData,
     kTimeout, kTransfer},
    {"late-reply", UpdateStep::ReadChunkAck, 2, Problem::AckUnread, 0, 12, "ReadPipe failed", kWaited, kTakingData,
     kTimeout, kTransfer},
    {"short-write", UpdateStep::WriteChunk, 2, Problem::ChunkShort, 1000, 3072, "", kNone, kTakingData, kTransfer,
     kTransfer},
    {"stall", UpdateStep::WriteChunk, 2, Problem::ChunkFailed, 0, 3072, "WritePipe failed", kWaited, kTakingData,
     kTimeout, kTransfer},
    {"fail-write", UpdateStep::WriteChunk, 2, Problem::ChunkFailed, 0, 3072,
     "WritePipe failed with error 31: A device attached", TransferReason::DeviceFailure, kTakingData, kTransfer,
     kTransfer},
    {"vanish", UpdateStep::WriteChunk, 2, Problem::ChunkFailed, 0, 3072,
     "WritePipe failed with error 1167: The device is not connected.", TransferReason::Disconnected, kTakingData,
     kTransfer, kTransfer},
    {"corrupt-ack", UpdateStep::ReadChunkAck, 2, Problem::AckUnread, 0, 12,
     "ReadPipe failed with error 23: Data error (cyclic redundancy check).", TransferReason::Damaged, kTakingData,
     kTransfer, kTransfer},
    {"corrupt-chunk", UpdateStep::CheckNewVersion, 0, Problem::VersionMismatch, 0, 0, "", kNone,
     MouseAfter::KeptItsFirmware, ErrorCode::VersionMismatch, ErrorCode::VersionMismatch},
    // The stray acknowledgement is read as the start of the version reply.
    {"duplicate-ack", UpdateStep::ReadNewVersion, 0, Problem::NoVersion, 0, 0, "ReadPipe failed", kShortRead,
     MouseAfter::MayHaveCommitted, kTransfer, kTransfer},
    {"split-ack", UpdateStep::ReadChunkAck, 2, Problem::AckShort, 5, 12, "ReadPipe failed", kShortRead, kTakingData,
     kTransfer, kTransfer},
    {"empty-ack", UpdateStep::ReadChunkAck, 2, Problem::AckEmpty, 0, 12, "", kNone, kTakingData, kTransfer, kTransfer},
    {"refuse-init", UpdateStep::Initialise, 0, Problem::InitialisationRefused, 0, 0, "", kNone, MouseAfter::Untouched,
     ErrorCode::Refused, ErrorCode::Refused},
    // Silent before anything was written: maybe a mouse an earlier update left taking data.
    {"no-version", UpdateStep::ReadVersion, 0, Problem::NoVersion, 0, 0, "ReadPipe failed", kWaited,
     MouseAfter::Unanswered, kTimeout, kTransfer},
    {"no-write-reply", UpdateStep::QueryWriteable, 0, Problem::WriteQueryFailed, 0, 0,
     "ISsupportedCommand failed with error 996", kWaited, MouseAfter::Unanswered, kTimeout, kTimeout,
     "ISsupportedCommand failed with error 121", TransferReason::DriverTimedOut},
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.fault;
}

class NamedFaultRun : public MouseFixture,
                      public ::testing::TestWithParam<std::tuple<int, FaultCase>> {
protected:
    bool Blocking() const { return std::get<0>(GetParam()) == kBlocking; }
    const FaultCase& Case() const { return std::get<1>(GetParam()); }
};

TEST_P(NamedFaultRun, FailsAtItsStepWithItsProblemAndReasonAndNeverClaimsSuccess)
{
    const qvsim::NamedFault* named = qvsim::FindNamedFault(Case().fault);
    ASSERT_NE(named, nullptr);
    Attach(named->plan);
    const UpdateResult result = Update(Blocking());

    ASSERT_FALSE(result.ok);
    const StepFailure& failure = result.failure;
    EXPECT_STREQ(FactsOf(failure.step).key, FactsOf(Case().step).key);
    EXPECT_EQ(failure.chunk, Case().chunk);
    EXPECT_STREQ(ProblemKey(failure.problem), ProblemKey(Case().problem));
    if (Case().asked) {
        EXPECT_EQ(failure.moved, Case().moved);
        EXPECT_EQ(failure.asked, Case().asked);
    }
    if (Case().problem == Problem::InitialisationRefused) {
        EXPECT_EQ(failure.answer, 0);
    }
    if (Case().problem == Problem::VersionMismatch) {
        EXPECT_EQ(failure.reportedVersion, 1.05);
    }
    const std::string expected = Blocking() ? Case().blockingMessage : Case().overlappedMessage;
    if (expected.empty()) {
        EXPECT_EQ(failure.libraryMessage, "");
    } else {
        EXPECT_NE(failure.libraryMessage.find(expected), std::string::npos) << failure.libraryMessage;
    }
    const FailureFacts facts = ClassifyFailure(failure, Blocking());
    EXPECT_EQ(facts.reason, Blocking() ? Case().blockingReason : Case().overlappedReason) << failure.libraryMessage;
    EXPECT_STREQ(ErrorKey(facts.code), ErrorKey(Blocking() ? Case().blockingCode : Case().overlappedCode));
    // What the mouse is said to hold must hold for the simulated one.
    EXPECT_EQ(facts.mouse, Case().mouse);
    if (facts.mouse != MouseAfter::MayHaveCommitted) {
        EXPECT_EQ(model.Commits(), 0u);
        EXPECT_EQ(model.Version(), "1.05");
    }
    const bool transfer = CauseOf(Case().problem) == FailureCause::Transfer;
    EXPECT_EQ(facts.unrecordedInBlocking, Blocking() && failure.libraryMessage.empty() && transfer);
}

INSTANTIATE_TEST_SUITE_P(, NamedFaultRun,
                         ::testing::Combine(::testing::Values(kBlocking, kOverlapped),
                                            ::testing::ValuesIn(kFaultCases)),
                         [](const auto& info) {
                             std::string name = std::string(ModeName(std::get<0>(info.param))) + "_" +
                                                std::get<1>(info.param).fault;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

TEST(NamedFaults, EveryNameHasACase)
{
    for (const qvsim::NamedFault& named : qvsim::NamedFaults()) {
        const bool covered = std::any_of(std::begin(kFaultCases), std::end(kFaultCases),
                                         [&](const FaultCase& c) { return named.name == c.fault; });
        EXPECT_TRUE(covered) << named.name;
    }
}

class RandomFaultRun : public MouseFixture, public ::testing::TestWithParam<uint64_t> {};

// A few seeded runs here; the soak runs thousands. Whatever the faults did,
// a reported success must be a real one.
TEST_P(RandomFaultRun, ASuccessIsAlwaysACommittedImageOfTheRightVersion)
{
    const qvsim::FaultPlan plan = qvsim::RandomFaultPlan(GetParam(), 11);
    Attach(plan);
    const FirmwareImage image = SampleImage();
    const UpdateResult result = Update(GetParam() % 2 == 0, image);
    if (result.ok) {
        EXPECT_EQ(model.Version(), "1.06") << qvsim::DescribeFaultPlan(plan);
        EXPECT_EQ(model.Image(), image.bytes) << qvsim::DescribeFaultPlan(plan);
    } else {
        EXPECT_NE(result.failure.problem, Problem::None) << qvsim::DescribeFaultPlan(plan);
    }
}

INSTANTIATE_TEST_SUITE_P(, RandomFaultRun, ::testing::Range<uint64_t>(1, 25));

class InfoRun : public MouseFixture, public ::testing::TestWithParam<int> {};

TEST_P(InfoRun, ReadsTheVersionAndTheWriteAnswerAndSendsNoUpdate)
{
    Attach();
    const DeviceInfo info = ReadDeviceInfo(api, GetParam() == kBlocking);
    ASSERT_TRUE(info.ok) << ProblemKey(info.failure.problem);
    EXPECT_EQ(info.version, 1.05);
    EXPECT_EQ(info.writeable, 1);
    EXPECT_EQ(info.devices, 1);
    EXPECT_EQ(qvsim::Writes(device).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(, InfoRun, ::testing::Values(kBlocking, kOverlapped),
                         [](const auto& info) { return std::string(ModeName(info.param)); });

// The write query's 0 is the mouse's "no" or a failed transfer: info and the
// update tell the two apart alike, by the message the query recorded.
struct WriteQueryCase {
    const char* name;
    qvsim::Fault fault;  // on the write query, the second transfer
    Problem problem;     // of the update; info fails only where it is a transfer's
    TransferReason overlappedReason;
    TransferReason blockingReason;
};

constexpr uint8_t kAnswerBit = 0x01;  // the "yes" (1) in the reply's param1, at byte 4

const WriteQueryCase kWriteQueryCases[] = {
    {"AnswersNo", {.kind = qvsim::FaultKind::CorruptReply, .transfer = 1, .offset = 4, .mask = kAnswerBit},
     Problem::NotWriteable, kNone, kNone},
    {"NeverAnswers", {.kind = qvsim::FaultKind::DropReply, .transfer = 1}, Problem::WriteQueryFailed, kWaited,
     TransferReason::DriverTimedOut},
    {"UnpluggedDuringTheQuery", {.kind = qvsim::FaultKind::Vanish, .transfer = 1}, Problem::WriteQueryFailed,
     TransferReason::Disconnected, TransferReason::Disconnected},
};

void PrintTo(const WriteQueryCase& c, std::ostream* out)
{
    *out << c.name;
}

class WriteQuery : public MouseFixture,
                   public ::testing::TestWithParam<std::tuple<int, WriteQueryCase, bool>> {
protected:
    bool Blocking() const { return std::get<0>(GetParam()) == kBlocking; }
    const WriteQueryCase& Case() const { return std::get<1>(GetParam()); }
    bool Updating() const { return std::get<2>(GetParam()); }
};

TEST_P(WriteQuery, AZeroIsANoOnlyWhereTheQueryRecordedNoFailure)
{
    Attach(qvsim::FaultPlan{{Case().fault}});
    StepFailure failure;
    if (Updating()) {
        const UpdateResult result = Update(Blocking());
        ASSERT_EQ(result.outcome, UpdateOutcome::Failed);
        EXPECT_EQ(result.oldVersion, 1.05);
        failure = result.failure;
    } else {
        const DeviceInfo info = ReadDeviceInfo(api, Blocking());
        EXPECT_EQ(info.version, 1.05) << "what the mouse runs, also when the query fails";
        EXPECT_EQ(info.ok, Case().problem == Problem::NotWriteable);
        if (info.ok) {
            EXPECT_EQ(info.writeable, 0);
            EXPECT_EQ(info.failure.problem, Problem::None);
            return;
        }
        failure = info.failure;
    }
    EXPECT_STREQ(FactsOf(failure.step).key, FactsOf(UpdateStep::QueryWriteable).key);
    EXPECT_STREQ(ProblemKey(failure.problem), ProblemKey(Case().problem)) << failure.libraryMessage;
    const FailureFacts facts = ClassifyFailure(failure, Blocking());
    EXPECT_EQ(facts.reason, Blocking() ? Case().blockingReason : Case().overlappedReason) << failure.libraryMessage;
    EXPECT_EQ(model.Commits(), 0u);
    // Nothing after the query.
    EXPECT_LE(qvsim::Writes(device).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(, WriteQuery,
                         ::testing::Combine(::testing::Values(kBlocking, kOverlapped),
                                            ::testing::ValuesIn(kWriteQueryCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(ModeName(std::get<0>(info.param))) + "_" +
                                    std::get<1>(info.param).name + (std::get<2>(info.param) ? "_Update" : "_Info");
                         });

TEST(NoMouse, FailsAtTheConnectionSayingSo)
{
    const QuorvelApi api = LinkedApi();
    const UpdateResult result = RunUpdate(api, SampleImage(), UpdateOptions{});
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(result.failure.step, UpdateStep::Connect);
    EXPECT_EQ(result.failure.problem, Problem::NoMouse);
    EXPECT_EQ(result.devices, 0);
    const FailureFacts facts = ClassifyFailure(result.failure, false);
    EXPECT_EQ(facts.code, ErrorCode::NoMouse);
    EXPECT_EQ(facts.mouse, MouseAfter::Untouched);
}

TEST(ExportEmbeddedImage, GivesTheLibrarysImageAndLeavesTheCurrentDirectoryAlone)
{
    const std::filesystem::path before = std::filesystem::current_path();
    const ExportResult exported = ExportEmbeddedImage(LinkedApi());
    ASSERT_TRUE(exported.ok) << ExportFaultText(exported);
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_FALSE(std::filesystem::exists(before / "temp.bin"));
    const ImageCheck check = CheckImage("embedded", exported.bytes);
    EXPECT_TRUE(check.ok) << ImageFaultText(check.fault);
}

// A temporary folder that cannot take the export: which one, named by what,
// and the system's own reason.
TEST(ExportEmbeddedImage, SaysWhichFolderFailedWithTheSystemsReason)
{
    const std::string readOnly = ::testing::TempDir() + "export-read-only-" + std::to_string(getpid());
    std::filesystem::create_directories(readOnly);
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const struct {
        std::string tmpdir;
        ExportDefect defect;
        std::string setting;
        std::string folder;
    } cases[] = {
        {"/proc/nonexistent-temporary-folder", ExportDefect::TemporaryFolderUnusable,
         "TMPDIR=/proc/nonexistent-temporary-folder", ""},
        {readOnly, ExportDefect::CannotCreateFolder, "", readOnly},
    };
    for (const auto& c : cases) {
        if (c.defect == ExportDefect::CannotCreateFolder && geteuid() == 0) {
            continue;  // root writes there anyway
        }
        setenv("TMPDIR", c.tmpdir.c_str(), 1);
        const ExportResult exported = ExportEmbeddedImage(LinkedApi());
        unsetenv("TMPDIR");
        EXPECT_FALSE(exported.ok) << c.tmpdir;
        EXPECT_EQ(exported.defect, c.defect) << c.tmpdir;
        EXPECT_EQ(exported.setting, c.setting) << c.tmpdir;
        EXPECT_EQ(exported.folder, c.folder) << c.tmpdir;
        EXPECT_FALSE(exported.systemText.empty()) << c.tmpdir;
        EXPECT_TRUE(exported.bytes.empty()) << c.tmpdir;
    }
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(readOnly);
}

// Only a changed version proves a commit: what the procedure does with each
// pair of versions, and with the flags that let it write anyway.
struct VersionCase {
    const char* name;
    const char* mouse;
    const char* image;
    bool allowReinstall;
    bool allowOlder;
    UpdateOutcome outcome;
    unsigned writesAfterVersion;  // 1: the version query only; 0: more than that
};

const VersionCase kVersionCases[] = {
    {"Newer", "1.05", "1.06", false, false, UpdateOutcome::Updated, 0},
    {"SameRefused", "1.05", "1.05", false, false, UpdateOutcome::SameVersion, 1},
    {"SameAsNumber", "1.0", "1.00", false, false, UpdateOutcome::SameVersion, 1},
    {"SameReinstalledIsUnverified", "1.05", "1.05", true, false, UpdateOutcome::Unverified, 0},
    {"OlderRefused", "1.05", "1.00", false, false, UpdateOutcome::OlderVersion, 1},
    {"OlderNotAllowedByReinstall", "1.05", "1.00", true, false, UpdateOutcome::OlderVersion, 1},
    {"OlderAllowed", "1.05", "1.00", false, true, UpdateOutcome::Updated, 0},
    {"NumberNotText", "1.5", "1.10", false, false, UpdateOutcome::OlderVersion, 1},
};

void PrintTo(const VersionCase& c, std::ostream* out)
{
    *out << c.name;
}

class VersionRun : public MouseFixture, public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionRun, WritesOnlyWhatTheVersionsAllowAndCallsOnlyAChangeVerified)
{
    const VersionCase& c = GetParam();
    qvsim::FirmwareModelOptions options;
    options.version = c.mouse;
    model = qvsim::FirmwareModel(options);
    Attach();
    UpdateOptions update;
    update.allowReinstall = c.allowReinstall;
    update.allowOlder = c.allowOlder;
    const UpdateResult result = RunUpdate(api, SampleImage(kTestImageSize, c.image), update);
    EXPECT_EQ(static_cast<int>(result.outcome), static_cast<int>(c.outcome));
    EXPECT_EQ(result.ok, c.outcome == UpdateOutcome::Updated);
    EXPECT_EQ(result.oldVersion, VersionNumber(c.mouse));
    if (c.writesAfterVersion) {
        EXPECT_EQ(qvsim::Writes(device).size(), c.writesAfterVersion);
        EXPECT_EQ(model.Commits(), 0u);
    } else {
        EXPECT_EQ(model.Commits(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(, VersionRun, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A reinstall whose chunk is damaged on the way: the mouse refuses the commit
// and keeps the version it had, which is the image's. Nothing can tell.
TEST(Reinstall, OfADamagedImageIsNeverVerified)
{
    qvsim::FirmwareModel model;
    const qvsim::DeviceId device = qvsim::Attach();
    qvsim::AttachFaultyFirmwareModel(device, model, qvsim::FindNamedFault("corrupt-chunk")->plan);
    UpdateOptions options;
    options.allowReinstall = true;
    const UpdateResult result = RunUpdate(LinkedApi(), SampleImage(kTestImageSize, "1.05"), options);
    EXPECT_EQ(result.outcome, UpdateOutcome::Unverified);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(model.Commits(), 0u);
}

class DryRun : public MouseFixture, public ::testing::TestWithParam<int> {};

TEST_P(DryRun, AsksTheVersionAndTheWriteQueryAndSendsNothingElse)
{
    Attach();
    UpdateOptions options;
    options.blocking = GetParam() == kBlocking;
    options.dryRun = true;
    const UpdateResult result = RunUpdate(api, SampleImage(), options);
    EXPECT_EQ(result.outcome, UpdateOutcome::DryRun);
    EXPECT_EQ(result.devices, 1);
    EXPECT_EQ(result.oldVersion, 1.05);
    const std::vector<qvsim::Bytes> writes = qvsim::Writes(device);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0][0], 1);  // version
    EXPECT_EQ(writes[1][0], 2);  // supported-command query
    EXPECT_EQ(model.CurrentPhase(), qvsim::FirmwareModel::Phase::Idle);
}

INSTANTIATE_TEST_SUITE_P(, DryRun, ::testing::Values(kBlocking, kOverlapped),
                         [](const auto& info) { return std::string(ModeName(info.param)); });

// A stop asked for during chunk `during` lets that chunk finish and sends
// nothing more: after the last chunk it comes before the update command.
class StopRequest : public MouseFixture, public ::testing::TestWithParam<unsigned> {};

TEST_P(StopRequest, EndsBeforeTheNextChunkAndNeverSendsTheUpdate)
{
    const unsigned during = GetParam();
    Attach();
    unsigned acknowledged = 0;
    UpdateOptions options;
    options.onChunk = [&](const UpdateProgress& p) { acknowledged = p.chunk; };
    options.stopRequested = [&] { return acknowledged >= during; };
    const FirmwareImage image = SampleImage();
    const UpdateResult result = RunUpdate(api, image, options);

    EXPECT_EQ(result.outcome, UpdateOutcome::Interrupted);
    EXPECT_EQ(result.failure.step, during < 5 ? UpdateStep::WriteChunk : UpdateStep::Update);
    EXPECT_EQ(result.failure.chunk, during < 5 ? during + 1 : 0u);
    EXPECT_EQ(result.bytesSent, std::min<size_t>(during * 3072, image.bytes.size()));
    // Version, query, initialisation, write initialisation, then the chunks sent.
    EXPECT_EQ(qvsim::Writes(device).size(), 4u + during);
    EXPECT_EQ(model.Commits(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, StopRequest, ::testing::Values(1u, 3u, 5u));

TEST(SeveralMice, AreRefusedByTheUpdateAndCountedByInfo)
{
    qvsim::FirmwareModel first;
    qvsim::FirmwareModel second;
    const qvsim::DeviceId one = qvsim::Attach();
    const qvsim::DeviceId two = qvsim::Attach();
    qvsim::AttachFirmwareModel(one, first);
    qvsim::AttachFirmwareModel(two, second);
    const QuorvelApi api = LinkedApi();
    const UpdateResult result = RunUpdate(api, SampleImage(), UpdateOptions{});
    EXPECT_EQ(result.outcome, UpdateOutcome::Failed);
    EXPECT_EQ(result.failure.problem, Problem::SeveralMice);
    EXPECT_EQ(result.failure.devices, 2);
    EXPECT_EQ(ClassifyFailure(result.failure, false).code, ErrorCode::SeveralMice);
    EXPECT_TRUE(qvsim::Writes(one).empty());
    EXPECT_TRUE(qvsim::Writes(two).empty());
    const DeviceInfo info = ReadDeviceInfo(api, false);
    EXPECT_TRUE(info.ok);
    EXPECT_EQ(info.devices, 2);
}


// A stop asked for before a step: what the mouse is then said to hold, and
// whether it is so. The stop request is asked before each step up to the
// update command and before each chunk, in this order: connect 1, version 2,
// write query 3, initialisation 4, write initialisation 5, chunks 6 to 10,
// update command 11.
struct StopPoint {
    const char* name;
    unsigned ask;  // the first request answered yes
    UpdateStep step;
    unsigned chunk;
    MouseAfter mouse;
};

const StopPoint kStopPoints[] = {
    {"BeforeTheWriteQuery", 3, UpdateStep::QueryWriteable, 0, MouseAfter::Untouched},
    {"BeforeTheInitialisation", 4, UpdateStep::Initialise, 0, MouseAfter::Untouched},
    {"BeforeTheWriteInitialisation", 5, UpdateStep::InitWrite, 0, MouseAfter::Untouched},
    {"BeforeTheFirstChunk", 6, UpdateStep::WriteChunk, 1, MouseAfter::TakingData},
    {"BeforeChunk3", 8, UpdateStep::WriteChunk, 3, MouseAfter::TakingData},
    {"BeforeTheUpdateCommand", 11, UpdateStep::Update, 0, MouseAfter::NotCommitted},
};

void PrintTo(const StopPoint& c, std::ostream* out)
{
    *out << c.name;
}

class StopAt : public MouseFixture, public ::testing::TestWithParam<StopPoint> {};

// Where the mouse takes no data, a new run in the same process needs
// nothing; where it does, it answers no query.
TEST_P(StopAt, LeavesTheMouseAsItsStateSays)
{
    const StopPoint& c = GetParam();
    Attach();
    unsigned asks = 0;
    UpdateOptions options;
    options.stopRequested = [&] { return ++asks >= c.ask; };
    const UpdateResult stopped = RunUpdate(api, SampleImage(), options);
    ASSERT_EQ(stopped.outcome, UpdateOutcome::Interrupted);
    EXPECT_STREQ(FactsOf(stopped.failure.step).key, FactsOf(c.step).key);
    EXPECT_EQ(stopped.failure.chunk, c.chunk);
    const FailureFacts facts = ClassifyFailure(stopped.failure, false);
    EXPECT_EQ(facts.code, ErrorCode::Interrupted);
    ASSERT_EQ(facts.mouse, c.mouse);
    EXPECT_EQ(model.CurrentPhase() == qvsim::FirmwareModel::Phase::Data, c.mouse == MouseAfter::TakingData);

    const DeviceInfo info = ReadDeviceInfo(api, false);
    if (c.mouse == MouseAfter::TakingData) {
        ASSERT_FALSE(info.ok);
        EXPECT_EQ(info.failure.problem, Problem::NoVersion);
        const FailureFacts silent = ClassifyFailure(info.failure, false);
        EXPECT_EQ(silent.reason, TransferReason::WaitTimedOut) << info.failure.libraryMessage;
        EXPECT_EQ(silent.mouse, MouseAfter::Unanswered);
        EXPECT_EQ(silent.waitedMs, kLibraryWaitMs * kEmptyReadsPerReply);
    } else {
        ASSERT_TRUE(info.ok) << ProblemKey(info.failure.problem) << " / " << info.failure.libraryMessage;
        EXPECT_EQ(info.version, 1.05);
        EXPECT_TRUE(RunUpdate(api, SampleImage(), UpdateOptions{}).ok);
        EXPECT_EQ(model.Version(), "1.06");
    }
}

INSTANTIATE_TEST_SUITE_P(, StopAt, ::testing::ValuesIn(kStopPoints),
                         [](const auto& info) { return std::string(info.param.name); });

// What the simulated mouse's update holds in each state that a stop leaves.
bool ModelHolds(MouseAfter mouse, qvsim::FirmwareModel::Phase phase)
{
    using Phase = qvsim::FirmwareModel::Phase;
    switch (mouse) {
    case MouseAfter::Untouched: return phase == Phase::Idle || phase == Phase::Announced;
    case MouseAfter::TakingData: return phase == Phase::Data;
    case MouseAfter::NotCommitted: return phase == Phase::Complete;
    default: return false;
    }
}

constexpr int kStepCount = static_cast<int>(UpdateStep::CheckNewVersion) + 1;

// The step table against the procedure, one step at a time: a stop asked for
// from the moment a step is next ends the update at the first stop point from
// there, before anything of it is sent, with the mouse as the table says; past
// the last one the update goes on to its proof. With a one-chunk image each
// step begins once, in the table's order.
class StopTableWalk : public MouseFixture, public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(StopTableWalk, AStopIsHonouredOnlyAtTheTablesStopPoints)
{
    const auto [mode, next] = GetParam();
    Attach();
    std::vector<UpdateStep> begun;
    std::vector<size_t> asks;  // the steps begun at each ask
    UpdateOptions options;
    options.blocking = mode == kBlocking;
    options.onStep = [&](UpdateStep step) { begun.push_back(step); };
    options.stopRequested = [&] {
        asks.push_back(begun.size());
        return begun.size() >= static_cast<size_t>(next);
    };
    const UpdateResult result = RunUpdate(api, SampleImage(1000), options);

    int stopAt = next;
    while (stopAt < kStepCount && !FactsOf(static_cast<UpdateStep>(stopAt)).stopPoint) {
        ++stopAt;
    }
    std::vector<size_t> stopPoints;
    for (int i = 0; i < std::min(stopAt + 1, kStepCount); ++i) {
        if (FactsOf(static_cast<UpdateStep>(i)).stopPoint) {
            stopPoints.push_back(static_cast<size_t>(i));
        }
    }
    EXPECT_EQ(asks, stopPoints) << "asked before every stop point up to the stop, and before no other step";
    if (stopAt == kStepCount) {
        ASSERT_EQ(result.outcome, UpdateOutcome::Updated) << ProblemKey(result.failure.problem);
        EXPECT_EQ(begun.size(), static_cast<size_t>(kStepCount));
        EXPECT_EQ(model.Version(), "1.06");
        return;
    }
    const UpdateStep step = static_cast<UpdateStep>(stopAt);
    ASSERT_EQ(result.outcome, UpdateOutcome::Interrupted) << ProblemKey(result.failure.problem);
    EXPECT_STREQ(FactsOf(result.failure.step).key, FactsOf(step).key);
    EXPECT_EQ(result.failure.chunk, step == UpdateStep::WriteChunk ? 1u : 0u);
    EXPECT_EQ(begun.size(), static_cast<size_t>(stopAt)) << "the step it stopped before never began";
    const FailureFacts facts = ClassifyFailure(result.failure, options.blocking);
    EXPECT_EQ(facts.mouse, FactsOf(step).ifStoppedBefore);
    EXPECT_TRUE(ModelHolds(facts.mouse, model.CurrentPhase())) << static_cast<int>(model.CurrentPhase());
    EXPECT_EQ(model.Commits(), 0u);
    EXPECT_EQ(model.Version(), "1.05");
}

INSTANTIATE_TEST_SUITE_P(, StopTableWalk,
                         ::testing::Combine(::testing::Values(kBlocking, kOverlapped), ::testing::Range(0, kStepCount)),
                         [](const auto& info) {
                             std::string name = std::string(ModeName(std::get<0>(info.param))) + "_" +
                                                FactsOf(static_cast<UpdateStep>(std::get<1>(info.param))).key;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

// Plugged in again, the mouse is out of its data phase with its firmware
// kept. The pipes this process's library opened belong to the device that
// went away, and the library keeps them until the process ends: the mouse is
// reached again by a new run (EndToEnd.AMouseStoppedWhileWritingIsReachedAgainByTheNextRun).
class Replugged : public MouseFixture, public ::testing::Test {};

TEST_F(Replugged, TheMouseLeavesItsDataPhaseAndKeepsItsFirmware)
{
    Attach();
    unsigned acknowledged = 0;
    UpdateOptions options;
    options.onChunk = [&](const UpdateProgress& p) { acknowledged = p.chunk; };
    options.stopRequested = [&] { return acknowledged >= 2; };
    ASSERT_EQ(RunUpdate(api, SampleImage(), options).outcome, UpdateOutcome::Interrupted);
    ASSERT_EQ(model.CurrentPhase(), qvsim::FirmwareModel::Phase::Data);

    const qvsim::DeviceId again = qvsim::PlugInAgain(device);
    EXPECT_NE(again, device);
    EXPECT_EQ(model.CurrentPhase(), qvsim::FirmwareModel::Phase::Idle);
    EXPECT_EQ(model.BytesReceived(), 0u);
    EXPECT_EQ(model.Version(), "1.05");
    EXPECT_EQ(qvsim::DevicePath(again), qvsim::DevicePath(device));
    EXPECT_EQ(api.QueryNumberOfDevices(), 1);

    // A write on a pipe of the removed device fails at its start and is
    // waited for in vain: the library reports its wait, nothing reaches the
    // mouse, and the advice is the one for a mouse that does not answer.
    const DeviceInfo info = ReadDeviceInfo(api, false);
    ASSERT_FALSE(info.ok);
    const FailureFacts facts = ClassifyFailure(info.failure, false);
    EXPECT_EQ(facts.reason, TransferReason::WaitTimedOut) << info.failure.libraryMessage;
    EXPECT_TRUE(facts.writing);
    EXPECT_EQ(facts.mouse, MouseAfter::Unanswered);
    EXPECT_TRUE(qvsim::Writes(again).empty()) << "nothing of this process reaches the mouse plugged in again";
}

}  // namespace
