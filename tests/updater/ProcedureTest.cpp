// The update procedure through the twelve exports against the simulated
// mouse, on the virtual clock: whole updates, a refused image, every named
// fault.
#include <chrono>
#include <filesystem>

#include "platform/posix/sim/Faults.h"
#include "platform/posix/sim/FirmwareModel.h"
#include "tests/updater/UpdaterTestSupport.h"
#include "tools/quorvel-update/Procedure.h"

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

    ASSERT_TRUE(result.ok) << result.failure.problem << " / " << result.failure.libraryMessage;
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
    EXPECT_EQ(check.error.rfind("bad.s19:2: ", 0), 0u) << check.error;
    EXPECT_TRUE(qvsim::Received(device).empty());
}

// What a named fault must end in, whatever the mode. The library message is
// what the overlapped path records; the blocking path records none for
// transfers, so none may be shown there.
struct FaultCase {
    const char* fault;
    UpdateStep step;
    unsigned chunk;
    const char* problem;
    const char* overlappedMessage;  // empty: no message may be shown
    bool mouseMayHaveCommitted;
};

const FaultCase kFaultCases[] = {
    {"drop-reply", UpdateStep::ReadChunkAck, 2, "could not be read", "ReadPipe failed", false},
    {"late-reply", UpdateStep::ReadChunkAck, 2, "could not be read", "ReadPipe failed", false},
    {"short-write", UpdateStep::WriteChunk, 2, "took only 1000 of 3072 bytes", "", false},
    {"stall", UpdateStep::WriteChunk, 2, "the write of 3072 bytes failed", "WritePipe failed", false},
    {"fail-write", UpdateStep::WriteChunk, 2, "the write of 3072 bytes failed",
     "WritePipe failed with error 31: A device attached", false},
    {"vanish", UpdateStep::WriteChunk, 2, "the write of 3072 bytes failed",
     "WritePipe failed with error 1167: The device is not connected.", false},
    {"corrupt-ack", UpdateStep::ReadChunkAck, 2, "could not be read",
     "ReadPipe failed with error 23: Data error (cyclic redundancy check).", false},
    {"corrupt-chunk", UpdateStep::CheckNewVersion, 0, "reports version 1.05, the image is version 1.06",
     "", false},
    // The stray acknowledgement is read as the start of the version reply.
    {"duplicate-ack", UpdateStep::ReadNewVersion, 0, "no firmware version after the update",
     "ReadPipe failed", true},
    {"split-ack", UpdateStep::ReadChunkAck, 2, "brought 5 of 12 bytes", "ReadPipe failed", false},
    {"empty-ack", UpdateStep::ReadChunkAck, 2, "an empty transfer", "", false},
    {"refuse-init", UpdateStep::Initialise, 0, "answered 0 to the initialisation", "", false},
    {"no-version", UpdateStep::ReadVersion, 0, "reported no firmware version", "ReadPipe failed", false},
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

TEST_P(NamedFaultRun, FailsAtItsStepWithItsMessageAndNeverClaimsSuccess)
{
    const qvsim::NamedFault* named = qvsim::FindNamedFault(Case().fault);
    ASSERT_NE(named, nullptr);
    Attach(named->plan);
    const UpdateResult result = Update(Blocking());

    ASSERT_FALSE(result.ok);
    const StepFailure& failure = result.failure;
    EXPECT_EQ(StepKey(failure.step), std::string(StepKey(Case().step)));
    EXPECT_EQ(failure.chunk, Case().chunk);
    EXPECT_NE(failure.problem.find(Case().problem), std::string::npos) << failure.problem;
    const std::string expected = Blocking() ? "" : Case().overlappedMessage;
    if (expected.empty()) {
        EXPECT_EQ(failure.libraryMessage, "");
    } else {
        EXPECT_NE(failure.libraryMessage.find(expected), std::string::npos) << failure.libraryMessage;
    }
    // The advice about the mouse's state must hold for the simulated one.
    if (!Case().mouseMayHaveCommitted) {
        EXPECT_EQ(model.Commits(), 0u);
        EXPECT_EQ(model.Version(), "1.05");
    }
    const std::string advice = DeviceStateAdvice(failure, result.oldVersion, "1.06");
    EXPECT_EQ(advice.find("may have committed") != std::string::npos, Case().mouseMayHaveCommitted)
        << advice;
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
        EXPECT_FALSE(result.failure.problem.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(, RandomFaultRun, ::testing::Range<uint64_t>(1, 25));

class InfoRun : public MouseFixture, public ::testing::TestWithParam<int> {};

TEST_P(InfoRun, ReadsTheVersionAndTheWriteAnswerAndSendsNoUpdate)
{
    Attach();
    const DeviceInfo info = ReadDeviceInfo(api, GetParam() == kBlocking);
    ASSERT_TRUE(info.ok) << info.failure.problem;
    EXPECT_EQ(info.version, 1.05);
    EXPECT_EQ(info.writeable, 1);
    EXPECT_EQ(info.devices, GetParam() == kBlocking ? 1 : -1);
    EXPECT_EQ(qvsim::Writes(device).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(, InfoRun, ::testing::Values(kBlocking, kOverlapped),
                         [](const auto& info) { return std::string(ModeName(info.param)); });

TEST(NoMouse, FailsAtTheConnectionSayingSo)
{
    const QuorvelApi api = LinkedApi();
    const UpdateResult result = RunUpdate(api, SampleImage(), UpdateOptions{});
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(result.failure.step, UpdateStep::Connect);
    EXPECT_EQ(result.failure.problem, "no mouse in update mode is connected");
    EXPECT_NE(DeviceStateAdvice(result.failure, 0.0, "1.06").find("Nothing was written"), std::string::npos);
}

TEST(ExportEmbeddedImage, GivesTheLibrarysImageAndLeavesTheCurrentDirectoryAlone)
{
    const std::filesystem::path before = std::filesystem::current_path();
    const ExportResult exported = ExportEmbeddedImage(LinkedApi());
    ASSERT_TRUE(exported.ok) << exported.problem;
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_FALSE(std::filesystem::exists(before / "temp.bin"));
    const ImageCheck check = CheckImage("embedded", exported.bytes);
    EXPECT_TRUE(check.ok) << check.error;
}

}  // namespace
