// The simulated mouse's update-mode firmware on its own: its answers, a
// whole update, and every check of docs/update-procedure.md.
#include <functional>

#include "platform/posix/sim/FirmwareModel.h"
#include "programs/core/Crc32.h"
#include "tests/updater/UpdaterTestSupport.h"

namespace {

using qvsim::Bytes;
using qvsim::FirmwareModel;
using qvsim::Reply;

// Builds the 12-byte block used for commands and for short replies: three 32-bit words, each sent
// lowest byte first whatever the byte order of the host. The write unit 3072 is 0x0C00, so it goes
// out as 00 0C 00 00.
Bytes BlockBytes(uint32_t code, uint32_t param1, uint32_t param2)
{
    Bytes bytes;
    for (uint32_t word : {code, param1, param2}) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    return bytes;
}

// Drives a model as a host would, one write at a time.
struct Session {
    // Every session owns a model of its own, so no phase, refusal or commit leaks from one test or
    // case into another.
    FirmwareModel model;
    // Must stay declared before size and crc: members are initialised in declaration order and
    // both are computed from these bytes. A test that replaces the image later has to refresh both
    // by hand, since the steps below send whatever the fields hold at the time of the call.
    Bytes image = SampleImageBytes();
    uint32_t size = static_cast<uint32_t>(image.size());
    uint32_t crc = Crc32(image.data(), image.size());

    std::vector<Reply> Write(const Bytes& bytes) { return model.Receive(bytes.data(), bytes.size()); }
    std::vector<Reply> Command(uint32_t code, uint32_t param1, uint32_t param2)
    {
        return Write(BlockBytes(code, param1, param2));
    }
    std::vector<Reply> Init() { return Command(20, crc, size); }
    std::vector<Reply> InitWrite() { return Command(6, 3072, size); }
    std::vector<Reply> Update() { return Command(21, 3072, 0); }
    // The image's bytes [from, to) in chunks of at most `unit`.
    void Data(size_t from, size_t to, size_t unit = 3072)
    {
        for (size_t at = from; at < to; at += unit) {
            Write(Bytes(image.begin() + at, image.begin() + std::min(to, at + unit)));
        }
    }
    void AllData() { Data(0, image.size()); }
};

// Takes the second word of a single 12-byte reply, which in the answers to codes 20 and 21 is 1
// for accepted and 0 for refused. A missing reply or one of another length gives UINT32_MAX, which
// matches neither, so the caller's comparison fails as well.
uint32_t Param1(const std::vector<Reply>& replies)
{
    EXPECT_EQ(replies.size(), 1u);
    if (replies.empty() || replies[0].bytes.size() != 12) {
        return UINT32_MAX;
    }
    const uint8_t* p = replies[0].bytes.data() + 4;
    // The top byte is widened before the shift: as a plain int, a value of 0x80 or more shifted by
    // 24 would not fit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Reads up to the first zero byte, so it is meant for the 160-byte version reply only; a 12-byte
// block ends long before byte 64.
std::string VersionIn(const Reply& reply)
{
    return std::string(reinterpret_cast<const char*>(reply.bytes.data() + 64));
}

TEST(FirmwareModel, AWholeUpdateCommitsTheImageAndReportsItsVersion)
{
    Session s;
    EXPECT_EQ(s.Init()[0].bytes, BlockBytes(20, 1, s.size));
    EXPECT_TRUE(s.InitWrite().empty()) << "the write initialisation has no reply";
    uint32_t received = 0;
    for (size_t at = 0; at < s.image.size(); at += 3072) {
        const size_t n = std::min<size_t>(3072, s.image.size() - at);
        // An acknowledgement carries the running total, not the size of its chunk: 3072, 6144,
        // 9216, 12288 and finally 12988.
        received += static_cast<uint32_t>(n);
        const std::vector<Reply> ack = s.Write(Bytes(s.image.begin() + at, s.image.begin() + at + n));
        ASSERT_EQ(ack.size(), 1u);
        EXPECT_EQ(ack[0].bytes, BlockBytes(6, 1, received));
    }
    EXPECT_EQ(s.Update()[0].bytes, BlockBytes(21, 1, s.size));

    EXPECT_EQ(s.model.Version(), "1.06");
    EXPECT_EQ(VersionIn(s.Command(1, 0, 160)[0]), "1.06");
    EXPECT_EQ(s.model.Image(), s.image);
    EXPECT_EQ(s.model.Commits(), 1u);
    EXPECT_EQ(s.model.LastRefusal(), "");
}

TEST(FirmwareModel, TheVersionReplyHasItsTextAtByte64ZeroPadded)
{
    // The second setting is the delay that comes back as afterMs of the reply.
    FirmwareModel model({"1.05", 7});
    const Bytes query = BlockBytes(1, 0, 160);
    const std::vector<Reply> replies = model.Receive(query.data(), query.size());
    ASSERT_EQ(replies.size(), 1u);
    const Bytes& reply = replies[0].bytes;
    ASSERT_EQ(reply.size(), 160u);
    EXPECT_EQ(replies[0].afterMs, 7u);
    EXPECT_EQ(VersionIn(replies[0]), "1.05");
    // The four characters of "1.05" fill bytes 64 to 67, so everything from 68 to the end at 160
    // has to be padding.
    EXPECT_TRUE(std::all_of(reply.begin() + 68, reply.end(), [](uint8_t b) { return b == 0; }));
    // Zero just before the text: a reply read out of step never shows digits there.
    EXPECT_TRUE(std::all_of(reply.begin() + 48, reply.begin() + 64, [](uint8_t b) { return b == 0; }));
}

TEST(FirmwareModel, AnswersTheSupportedCommandQueryForItsFiveCodes)
{
    // The supported codes are 1, 2, 6, 20 and 21. The others are mostly their direct neighbours,
    // which would catch a range check standing in for a list, plus the largest 32-bit value.
    const struct {
        uint32_t code;
        uint32_t answer;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {6, 1}, {7, 0}, {20, 1}, {21, 1}, {22, 0}, {0xFFFFFFFF, 0}};
    Session s;
    for (const auto& c : cases) {
        // The answer comes in the second word and the code asked about is repeated in the third.
        EXPECT_EQ(s.Command(2, c.code, 0)[0].bytes, BlockBytes(2, c.answer, c.code)) << "code " << c.code;
    }
}

TEST(FirmwareModel, QueriesBetweenTheStepsLeaveTheUpdateAlone)
{
    Session s;
    s.Init();
    // Queries are placed only before the write initialisation and after the last byte. Between
    // those points they would be counted as image data and spoil the total.
    s.Command(1, 0, 160);
    s.Command(2, 6, 0);
    s.InitWrite();
    s.AllData();
    s.Command(1, 0, 160);
    EXPECT_EQ(Param1(s.Update()), 1u);
    EXPECT_EQ(s.model.Commits(), 1u);
}

// Each case breaks one rule; the update must not commit.
struct Violation {
    const char* name;
    // Carries on to the update command even after the broken step, so that a commit is really
    // attempted and not merely left out. It has to leave the model outside the data phase, or the
    // version query that follows would be swallowed as data.
    std::function<void(Session&)> run;
    // The text expected is that of the first rule broken, though later steps of the same run are
    // refused too. Without an initialisation, for example, the data and the update also fail, but
    // the reason kept is the write initialisation's.
    const char* refusal;  // part of LastRefusal()
};

const Violation kViolations[] = {
    {"SizeZero", [](Session& s) { EXPECT_EQ(Param1(s.Command(20, s.crc, 0)), 0u); s.InitWrite(); s.AllData(); s.Update(); },
     "announced size 0"},
    {"SizeAboveOneMebibyte",
     [](Session& s) { EXPECT_EQ(Param1(s.Command(20, s.crc, 1024 * 1024 + 1)), 0u); s.Update(); },
     "announced size 1048577"},
    {"WriteInitialisationWithoutInitialisation", [](Session& s) { s.InitWrite(); s.AllData(); s.Update(); },
     "write initialisation without an initialisation"},
    {"WriteUnitOtherThan3072", [](Session& s) { s.Init(); s.Command(6, 1024, s.size); s.AllData(); s.Update(); },
     "write unit 1024"},
    {"WriteInitialisationForAnotherSize",
     [](Session& s) { s.Init(); s.Command(6, 3072, s.size - 1); s.AllData(); s.Update(); },
     "for 12987 bytes, 12988 announced"},
    {"DataBeforeTheWriteInitialisation", [](Session& s) { s.Init(); s.AllData(); s.Update(); },
     "outside the data phase"},
    {"ChunkAboveTheWriteUnit", [](Session& s) { s.Init(); s.InitWrite(); s.Data(0, s.size, 3073); s.Update(); },
     "chunk of 3073 bytes"},
    {"EmptyChunk",
     [](Session& s) { s.Init(); s.InitWrite(); s.Write({}); s.AllData(); s.Update(); },
     "chunk of 0 bytes"},
    {"ChunkBeyondTheAnnouncedSize",
     [](Session& s) {
         // Announces 12978 bytes while AllData still sends the whole image: four chunks reach
         // 12288, and the last 700 would end at 12988, 10 too many.
         s.size -= 10;
         s.Init();
         s.InitWrite();
         s.AllData();
         s.Update();
     },
     "goes beyond"},
    {"RefusedChunkSpoilsTheRest",
     [](Session& s) {
         s.Init();
         s.InitWrite();
         // One single write, a byte above the unit. The rest follows in chunks of permitted size,
         // so only this first one can be the cause of the refusal.
         s.Data(0, 3073, 3073);
         s.Data(3073, s.size);
         s.Update();
     },
     "chunk of 3073 bytes"},
    {"CrcMismatch", [](Session& s) { s.crc ^= 1; s.Init(); s.InitWrite(); s.AllData(); s.Update(); },
     "CRC-32"},
    {"ImageDamagedConsistently",
     [](Session& s) {
         s.image[20] ^= 0x01;  // a data digit: the record's checksum no longer fits
         // The announced CRC-32 is made to match the damaged bytes. Otherwise the run would end at
         // the CRC check, as in CrcMismatch, and never reach the check of the image's lines.
         s.crc = Crc32(s.image.data(), s.image.size());
         s.Init();
         s.InitWrite();
         s.AllData();
         s.Update();
     },
     "image line"},
    {"ImageWithoutVersionHeader",
     [](Session& s) {
         s.image = AsBytes(Lines({Record(0, 0, AsBytes("firmware")), Record(1, 0, {1, 2, 3}), Record(9, 0)}));
         // Size and CRC-32 follow the new image, so the transfer itself is in order and only the
         // content can be refused.
         s.size = static_cast<uint32_t>(s.image.size());
         s.crc = Crc32(s.image.data(), s.image.size());
         s.Init();
         s.InitWrite();
         s.AllData();
         s.Update();
     },
     "QVFW"},
    {"UpdateNamingAnotherWriteUnit",
     [](Session& s) { s.Init(); s.InitWrite(); s.AllData(); EXPECT_EQ(Param1(s.Command(21, 1024, 0)), 0u); },
     "update names write unit 1024"},
    {"UpdateWithoutInitialisation", [](Session& s) { EXPECT_EQ(Param1(s.Update()), 0u); },
     "update without an initialisation"},
    {"UpdateWithoutWriteInitialisation", [](Session& s) { s.Init(); EXPECT_EQ(Param1(s.Update()), 0u); },
     "update without a write initialisation"},
    {"UnknownCommandResetsTheUpdate", [](Session& s) { s.Init(); s.Command(7, 0, 0); s.InitWrite(); s.AllData(); s.Update(); },
     "unknown command code 7"},
    {"DataAfterTheLastChunk",
     [](Session& s) { s.Init(); s.InitWrite(); s.AllData(); s.Write({1, 2, 3}); s.Update(); },
     "outside the data phase"},
};

// GoogleTest finds this by argument lookup and shows the case's name where it would otherwise dump
// the bytes of the struct.
void PrintTo(const Violation& v, std::ostream* out)
{
    *out << v.name;
}

class FirmwareModelRefuses : public ::testing::TestWithParam<Violation> {};

TEST_P(FirmwareModelRefuses, AndKeepsItsVersionAndImage)
{
    Session s;
    GetParam().run(s);
    EXPECT_EQ(s.model.Commits(), 0u);
    EXPECT_EQ(s.model.Version(), "1.05");
    // Asks over the protocol as well as through the accessor: after a refused update the mouse
    // must still answer a host. The query must also leave the refusal in place, since it is read
    // afterwards.
    EXPECT_EQ(VersionIn(s.Command(1, 0, 160)[0]), "1.05");
    EXPECT_TRUE(s.model.Image().empty());
    EXPECT_NE(s.model.LastRefusal().find(GetParam().refusal), std::string::npos)
        << "refusal: " << s.model.LastRefusal();
}

// The names become part of the test names, so each must be unique and consist of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(, FirmwareModelRefuses, ::testing::ValuesIn(kViolations),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FirmwareModel, RefusesEachChunkOfASpoiledUpdateAndItsCommit)
{
    Session s;
    s.Init();
    s.InitWrite();
    // The parentheses make this 3073 copies of the letter; braces would make a list of two bytes.
    // A refusal reports 0 in place of the running total.
    EXPECT_EQ(s.Write(Bytes(3073, 'S'))[0].bytes, BlockBytes(6, 0, 0));
    EXPECT_EQ(s.Write(Bytes(s.image.begin(), s.image.begin() + 3072))[0].bytes, BlockBytes(6, 0, 0));
    EXPECT_EQ(Param1(s.Update()), 0u);
}

TEST(FirmwareModel, TakesAnUpdateBlockBeforeTheLastDataAsData)
{
    Session s;
    s.Init();
    s.InitWrite();
    // Stops after exactly four full chunks, at 12288 of 12988 bytes. The 12-byte update block
    // still fits into the missing 700, so it is acknowledged as a chunk with the total 12300, and
    // 688 bytes remain due.
    s.Data(0, s.size - 700);
    const std::vector<Reply> ack = s.Update();
    EXPECT_EQ(ack[0].bytes, BlockBytes(6, 1, s.size - 700 + 12));
    EXPECT_EQ(s.model.CurrentPhase(), FirmwareModel::Phase::Data);
    EXPECT_EQ(s.model.Commits(), 0u);
}

TEST(FirmwareModel, ANewUpdateAfterAFailedOneCommits)
{
    Session fresh;
    fresh.crc ^= 1;
    fresh.Init();
    fresh.InitWrite();
    fresh.AllData();
    EXPECT_EQ(Param1(fresh.Update()), 0u);
    // Flipping the same bit again restores the right CRC-32, so the second round differs from the
    // first in nothing else.
    fresh.crc ^= 1;
    fresh.Init();
    fresh.InitWrite();
    fresh.AllData();
    EXPECT_EQ(Param1(fresh.Update()), 1u);
    EXPECT_EQ(fresh.model.Version(), "1.06");
    EXPECT_EQ(fresh.model.LastRefusal(), "");
}

TEST(FirmwareModel, ASecondCommitReplacesTheImageAndVersion)
{
    Session s;
    s.Init();
    s.InitWrite();
    s.AllData();
    s.Update();
    // Another size and another version, so that anything left over from the first commit would
    // show in the checks below.
    s.image = SampleImageBytes(kTestImageSize + 1, "2.10");
    s.size = static_cast<uint32_t>(s.image.size());
    s.crc = Crc32(s.image.data(), s.image.size());
    s.Init();
    s.InitWrite();
    s.AllData();
    EXPECT_EQ(Param1(s.Update()), 1u);
    EXPECT_EQ(s.model.Commits(), 2u);
    EXPECT_EQ(s.model.Version(), "2.10");
    EXPECT_EQ(s.model.Image(), s.image);
}

// In the data phase every write is image data, a query's block included: it
// is acknowledged as a chunk and never answered.
TEST(FirmwareModel, TakesAQueryInTheDataPhaseAsData)
{
    Session s;
    s.Init();
    s.InitWrite();
    s.Data(0, 3072);
    for (const uint32_t query : {1u, 2u}) {
        const std::vector<Reply> replies = s.Command(query, 0, 160);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].bytes.size(), 12u) << "no answer of " << query;
        // The total is read after the command, so it already includes this block: 3084, then 3096.
        // As it comes from the model itself, the check after the loop compares it with a figure
        // worked out independently.
        EXPECT_EQ(replies[0].bytes, BlockBytes(6, 1, static_cast<uint32_t>(s.model.BytesReceived())));
    }
    EXPECT_EQ(s.model.BytesReceived(), 3072u + 2 * 12);
    EXPECT_EQ(s.model.CurrentPhase(), FirmwareModel::Phase::Data);
}

// Plugged in again from wherever an update left it: the firmware it runs is
// kept, the update is gone, and the mouse answers and takes a new update.
TEST(FirmwareModel, APowerCycleKeepsTheFirmwareAndDropsTheUpdate)
{
    const struct {
        const char* name;
        // Brings a fresh session to the state in which the plug is pulled. In "complete" all bytes
        // have arrived but no update command has, so the version is still 1.05: the data alone
        // changes nothing.
        std::function<void(Session&)> before;
        const char* version;
    } cases[] = {
        {"idle", [](Session&) {}, "1.05"},
        {"announced", [](Session& s) { s.Init(); }, "1.05"},
        {"taking data", [](Session& s) { s.Init(); s.InitWrite(); s.Data(0, 6144); }, "1.05"},
        {"complete", [](Session& s) { s.Init(); s.InitWrite(); s.AllData(); }, "1.05"},
        {"spoiled", [](Session& s) { s.Init(); s.InitWrite(); s.Write(Bytes(3073, 'S')); }, "1.05"},
        {"committed, then taking data",
         [](Session& s) {
             // The first round commits 1.06 and the second is cut off after one chunk. The power
             // cycle must keep the committed firmware and not fall back to the 1.05 the model
             // started with.
             s.Init();
             s.InitWrite();
             s.AllData();
             s.Update();
             s.Init();
             s.InitWrite();
             s.Data(0, 3072);
         },
         "1.06"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        c.before(s);
        // A copy taken before the power cycle, to compare with what the model holds afterwards; it
        // is empty where nothing was committed.
        const Bytes image = s.model.Image();
        s.model.PowerCycle();
        EXPECT_EQ(s.model.CurrentPhase(), FirmwareModel::Phase::Idle);
        EXPECT_EQ(s.model.BytesReceived(), 0u);
        EXPECT_EQ(s.model.LastRefusal(), "");
        EXPECT_EQ(s.model.Image(), image);
        EXPECT_EQ(VersionIn(s.Command(1, 0, 160)[0]), c.version);
        // In the last case this writes 1.06 over 1.06, which the model accepts: it does not itself
        // refuse a version it already runs.
        s.Init();
        s.InitWrite();
        s.AllData();
        EXPECT_EQ(Param1(s.Update()), 1u);
    }
}

}  // namespace
