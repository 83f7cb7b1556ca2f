// The plugin in Debian's fwupdtool against the mouse on the fake USB bus: the
// whole update, and the faults that end one, each with what the person is
// told. Every case runs in a process of its own, with a bus of its own.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <functional>
#include <optional>

#include "tests/fwupd/FwupdOnFakeMouse.h"

namespace {

constexpr size_t kImageSize = 20000;  // seven chunks, the last of 1568 bytes
constexpr unsigned kChunks = 7;
constexpr size_t kWriteUnit = 3072;

// The plugin's request for a replug, as fwupd's engine hands it to the front end.
constexpr const char* kReplugRequest = "DeviceRequest('Message'='Unplug the mouse, plug it in again in update mode";

struct Block {
    uint32_t code = 0, param1 = 0, param2 = 0;
    bool operator==(const Block&) const = default;
};

std::optional<Block> AsBlock(const qvsim::Bytes& bytes)
{
    if (bytes.size() != 12) {
        return std::nullopt;
    }
    auto word = [&](size_t i) {
        return static_cast<uint32_t>(bytes[i * 4] | bytes[i * 4 + 1] << 8 | bytes[i * 4 + 2] << 16 |
                                     static_cast<uint32_t>(bytes[i * 4 + 3]) << 24);
    };
    return Block{word(0), word(1), word(2)};
}

qvsim::Bytes ToBytes(const Block& block)
{
    const uint32_t words[3] = {block.code, block.param1, block.param2};
    qvsim::Bytes bytes(12);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(words[i / 4] >> (i % 4 * 8));
    }
    return bytes;
}

uint32_t Crc32(const std::vector<uint8_t>& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc & 1 ? crc >> 1 ^ 0xEDB88320 : crc >> 1;
        }
    }
    return ~crc;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The OUT transfers of a run: 0 is the version query of the enumeration, the
// update's own start at 1 (see the sequence below).
constexpr unsigned kFirstChunkTransfer = 4;

TEST(FwupdPlugin, ListsTheMouseInUpdateModeWithItsVersion)
{
    FwupdOnFakeMouse fake("1.05");
    const FwupdRun run = fake.Tool({"get-devices"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "Quorvel mouse")) << run.output;
    EXPECT_TRUE(Has(run.output, "Current version:    1.05")) << run.output;
    EXPECT_TRUE(Has(run.output, "USB\\VID_1209&PID_0001")) << run.output;
}

// The mouse in normal use has another ID: the plugin does not see it.
TEST(FwupdPlugin, DoesNotSeeAMouseOutOfUpdateMode)
{
    FwupdOnFakeMouse fake("1.05", 0x0002);
    const FwupdRun run = fake.Tool({"get-devices"});
    EXPECT_FALSE(Has(run.output, "Quorvel mouse")) << run.output;
    EXPECT_TRUE(fake.Bus().Writes(fake.Mouse()).empty());
}

// An update that ended in the data phase leaves the mouse taking every write
// as image data: it answers no query, and only a replug helps. fwupd lists
// it with that advice and updates nothing.
TEST(FwupdPlugin, ListsAMouseLeftInItsDataPhaseWithTheAdviceToReplugIt)
{
    FwupdOnFakeMouse fake("1.05");
    const std::vector<uint8_t> earlier = ImageOfVersion("1.06", kImageSize);
    const auto size = static_cast<uint32_t>(earlier.size());
    for (const Block& block : {Block{20, Crc32(earlier), size}, Block{6, kWriteUnit, size}}) {
        const qvsim::Bytes bytes = ToBytes(block);
        fake.Model().Receive(bytes.data(), bytes.size());
    }
    ASSERT_EQ(fake.Model().CurrentPhase(), qvsim::FirmwareModel::Phase::Data);

    const FwupdRun listed = fake.Tool({"get-devices"});
    EXPECT_EQ(listed.status, 0) << listed.output;
    EXPECT_TRUE(Has(listed.output, "Quorvel mouse")) << listed.output;
    EXPECT_TRUE(Has(listed.output, "unplug it and plug it in again in update mode")) << listed.output;
    const FwupdRun run = fake.Tool({"install-blob", fake.WriteFile("image.s19", ImageOfVersion("1.06"))});
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_EQ(fake.Model().Commits(), 0u);
}

// fwupdtool handles SIGINT only under a system inhibit, which only fwupd's
// daemon sets: Ctrl-C during the write ends it at once, the mouse left
// waiting for the rest of the image. The next run lists the mouse with
// the advice to plug it in again, and after that the update goes through.
TEST(FwupdPlugin, ListsTheMouseWithTheReplugAdviceAfterCtrlCDuringTheWrite)
{
    FwupdOnFakeMouse fake("1.05");
    // Chunk 3 is not acknowledged: fwupdtool waits for it when stopped.
    fake.Bus().AnswerNothingFrom(fake.Mouse(), kFirstChunkTransfer + 2);
    const std::string pidFile = fake.Folder() + "/fwupdtool.pid";
    // The shell writes its pid, then becomes fwupdtool, before any write.
    fake.OnWrites(kFirstChunkTransfer + 3, [&pidFile] {
        pid_t pid = 0;
        std::ifstream(pidFile) >> pid;
        if (pid > 0) {
            kill(pid, SIGINT);
        }
    });
    std::vector<std::string> command = {"sh", "-c", "echo $$ >\"$0\" && exec \"$@\"", pidFile};
    for (const std::string& argument :
         FwupdOnFakeMouse::ToolCommand({"install-blob", fake.WriteFile("image.s19", ImageOfVersion("1.06"))})) {
        command.push_back(argument);
    }
    const FwupdRun stopped = fake.Run(command);
    EXPECT_EQ(stopped.status, -1) << "not ended by SIGINT:\n" << stopped.output;
    EXPECT_EQ(fake.Model().CurrentPhase(), qvsim::FirmwareModel::Phase::Data);
    EXPECT_EQ(fake.Model().Version(), "1.05");

    fake.Bus().AnswerNothingFrom(fake.Mouse(), 1000);
    const FwupdRun listed = fake.Tool({"get-devices"});
    EXPECT_TRUE(Has(listed.output, "Quorvel mouse")) << listed.output;
    EXPECT_TRUE(Has(listed.output, "unplug it and plug it in again in update mode")) << listed.output;

    fake.Model().PowerCycle();
    const FwupdRun updated = fake.Tool({"install-blob", fake.Folder() + "/image.s19"});
    EXPECT_EQ(updated.status, 0) << updated.output;
    EXPECT_EQ(fake.Model().Version(), "1.06");
}

// The procedure of the console updater, block by block: the version, the
// write query, the initialisation with the image's CRC-32 and size, the write
// initialisation, the file's own bytes in chunks of 3072, the update, the
// version read back.
TEST(FwupdPlugin, UpdatesTheMouseInTheUpdatersOrderAndReadsTheVersionBack)
{
    FwupdOnFakeMouse fake("1.05");
    const std::vector<uint8_t> image = ImageOfVersion("1.06", kImageSize);
    const FwupdRun run = fake.Tool({"install-blob", fake.WriteFile("image.s19", image)});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(fake.Model().Version(), "1.06");
    EXPECT_EQ(fake.Model().Commits(), 1u);
    EXPECT_EQ(fake.Model().Image(), image);
    EXPECT_FALSE(Has(run.output, kReplugRequest)) << run.output;

    const std::vector<qvsim::Bytes> writes = fake.Bus().Writes(fake.Mouse());
    ASSERT_EQ(writes.size(), 4 + kChunks + 2);
    const auto size = static_cast<uint32_t>(image.size());
    EXPECT_EQ(AsBlock(writes[0]), (Block{1, 0, 160}));
    EXPECT_EQ(AsBlock(writes[1]), (Block{2, 6, 0}));
    EXPECT_EQ(AsBlock(writes[2]), (Block{20, Crc32(image), size}));
    EXPECT_EQ(AsBlock(writes[3]), (Block{6, kWriteUnit, size}));
    std::vector<uint8_t> sent;
    for (unsigned chunk = 0; chunk < kChunks; ++chunk) {
        const qvsim::Bytes& data = writes[kFirstChunkTransfer + chunk];
        EXPECT_EQ(data.size(), std::min(kWriteUnit, image.size() - chunk * kWriteUnit));
        sent.insert(sent.end(), data.begin(), data.end());
    }
    EXPECT_EQ(sent, image);
    EXPECT_EQ(AsBlock(writes[4 + kChunks]), (Block{21, kWriteUnit, 0}));
    EXPECT_EQ(AsBlock(writes[5 + kChunks]), (Block{1, 0, 160}));
}

struct FaultCase {
    const char* name;
    std::function<void(FwupdOnFakeMouse&)> arrange;
    size_t imageSize;
    const char* said;  // what the failure says of the mouse
    bool replug;       // whether the person is asked to plug the mouse in again
    const char* versionAfter;
    qvsim::FirmwareModel::Phase phaseAfter;
};

void PrintTo(const FaultCase& fault, std::ostream* out)
{
    *out << fault.name;
}

class FwupdPluginFault : public testing::TestWithParam<FaultCase> {};

// Each fault fails the update with the mouse's state in words, and asks for a
// replug exactly where only that ends the mouse's data phase.
TEST_P(FwupdPluginFault, FailsAndSaysWhatTheMouseHolds)
{
    const FaultCase& fault = GetParam();
    FwupdOnFakeMouse fake("1.05");
    fault.arrange(fake);
    const std::vector<uint8_t> image = ImageOfVersion("1.06", fault.imageSize);
    const FwupdRun run = fake.Tool({"install-blob", fake.WriteFile("image.s19", image)});
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run.output, fault.said)) << run.output;
    EXPECT_EQ(Has(run.output, kReplugRequest), fault.replug) << run.output;
    EXPECT_EQ(fake.Model().Version(), fault.versionAfter);
    EXPECT_EQ(fake.Model().CurrentPhase(), fault.phaseAfter);
    EXPECT_FALSE(Has(run.output, "Successfully installed")) << run.output;
}

using Phase = qvsim::FirmwareModel::Phase;

INSTANTIATE_TEST_SUITE_P(
    Faults, FwupdPluginFault,
    testing::Values(
        // Above 1 MiB the mouse answers 0 to the initialisation.
        FaultCase{"RefusedInitialisation", [](FwupdOnFakeMouse&) {}, 1100000,
                  "the mouse refused the initialisation for 1100000 bytes (answer 0); it keeps firmware 1.05",
                  false, "1.05", Phase::Idle},
        FaultCase{"ChunkNeverAcknowledged",
                  [](FwupdOnFakeMouse& fake) { fake.Bus().AnswerNothingFrom(fake.Mouse(), kFirstChunkTransfer + 1); },
                  kImageSize,
                  "the mouse keeps firmware 1.05 but waits for the rest of the image data: "
                  "no acknowledgement of chunk 2 of 7",
                  true, "1.05", Phase::Data},
        FaultCase{"UnpluggedWhileAChunkIsWritten",
                  [](FwupdOnFakeMouse& fake) { fake.Bus().VanishAtWrite(fake.Mouse(), kFirstChunkTransfer + 2); },
                  kImageSize,
                  "the mouse keeps firmware 1.05 but waits for the rest of the image data: "
                  "failed to write chunk 3 of 7",
                  true, "1.05", Phase::Data},
        FaultCase{"UpdateNeverAcknowledged",
                  [](FwupdOnFakeMouse& fake) {
                      fake.Bus().AnswerNothingFrom(fake.Mouse(), kFirstChunkTransfer + kChunks);
                  },
                  kImageSize, "the update command failed; the mouse may run firmware 1.06 or still 1.05", true,
                  "1.06", Phase::Idle},
        // The mouse acknowledges the update but still runs its old firmware.
        FaultCase{"VersionReadBackIsNotTheImages",
                  [](FwupdOnFakeMouse& fake) {
                      qvsim::FirmwareModel* model = &fake.Model();
                      model->OnCommit([model](const qvsim::FirmwareModel&) { model->Restore("1.05", {}); });
                  },
                  kImageSize,
                  "the mouse reports firmware 1.05 after the update, not 1.06: it did not take the image", false,
                  "1.05", Phase::Idle}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
