// What the updater accepts as an image before it sends anything.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/updater/UpdaterTestSupport.h"

namespace {

// Record takes the record type, the address and the data bytes. In S-record files type 0 is the
// header, type 1 carries data at a 16-bit address and type 9 ends the file. The good header, data
// and end are shared so that each case below spoils one thing only.
const std::string kHeader = Record(0, 0, AsBytes("QVFW 1.06"));
const std::string kData = Record(1, 0x100, {1, 2, 3, 4});
const std::string kEnd = Record(9, 0);

TEST(CheckImage, TakesAGoodImageWithItsVersionAndCrc)
{
    const std::vector<uint8_t> bytes = SampleImageBytes();
    const ImageCheck check = CheckImage("good.s19", bytes);
    ASSERT_TRUE(check.ok) << static_cast<int>(check.fault.defect);
    EXPECT_EQ(check.fault.defect, ImageDefect::None);
    EXPECT_EQ(check.image.version, "1.06");
    EXPECT_EQ(check.image.versionNumber, 1.06);
    EXPECT_EQ(check.image.bytes, bytes);
}

// A damaged image (a record further on, a checksum anywhere) and a file that
// never was firmware for this mouse (its first line, its header) are told
// apart, each with the file's name, the line and the numbers behind it.
TEST(CheckImage, RefusesABadImageWithItsDefectLineAndNumbers)
{
    std::string checksum = Lines({kHeader, kData, kEnd});
    checksum[checksum.find('\n', checksum.find('\n') + 1) - 2] ^= 1;  // line 2's first checksum digit
    const struct {
        const char* name;
        std::string text;
        ImageDefect defect;
        size_t line;
        SRecordProblem problem;
        const char* version;
    } cases[] = {
        {"NoHeaderVersion", Lines({Record(0, 0, AsBytes("firmware")), kData, kEnd}), ImageDefect::NoHeaderVersion, 1,
         SRecordProblem::None, ""},
        {"VersionNotANumber", Lines({Record(0, 0, AsBytes("QVFW beta")), kData, kEnd}), ImageDefect::VersionNotNumber,
         1, SRecordProblem::None, "beta"},
        {"VersionZero", Lines({Record(0, 0, AsBytes("QVFW 0.0")), kData, kEnd}), ImageDefect::VersionNotNumber, 1,
         SRecordProblem::None, "0.0"},
        {"VersionNegative", Lines({Record(0, 0, AsBytes("QVFW -1")), kData, kEnd}), ImageDefect::VersionNotNumber, 1,
         SRecordProblem::None, "-1"},
        {"VersionInfinite", Lines({Record(0, 0, AsBytes("QVFW inf")), kData, kEnd}), ImageDefect::VersionNotNumber, 1,
         SRecordProblem::None, "inf"},
        {"NoTermination", Lines({kHeader, kData}), ImageDefect::BadRecord, 3, SRecordProblem::NoTermination, ""},
        {"DataBeforeHeader", Lines({kData, kHeader, kEnd}), ImageDefect::NotAnImage, 1, SRecordProblem::FirstNotHeader,
         ""},
        {"TextNotRecords", "hello\n", ImageDefect::NotAnImage, 1, SRecordProblem::NoLeadingS, ""},
        {"GarbageOnLine3", Lines({kHeader, kData, "hello", kEnd}), ImageDefect::BadRecord, 3, SRecordProblem::NoLeadingS,
         ""},
        {"Checksum", checksum, ImageDefect::BadChecksum, 2, SRecordProblem::Checksum, ""},
        {"Empty", "", ImageDefect::NotAnImage, 1, SRecordProblem::NoRecords, ""},
    };
    for (const auto& c : cases) {
        const ImageCheck check = CheckImage("x.s19", AsBytes(c.text));
        EXPECT_FALSE(check.ok) << c.name;
        EXPECT_FALSE(check.unreadable) << c.name;
        EXPECT_EQ(check.fault.defect, c.defect) << c.name;
        EXPECT_EQ(check.fault.name, "x.s19") << c.name;
        EXPECT_EQ(check.fault.line, c.line) << c.name;
        EXPECT_EQ(check.fault.record.problem, c.problem) << c.name;
        EXPECT_EQ(check.fault.version, c.version) << c.name;
        EXPECT_EQ(check.fault.systemText, "") << c.name;
    }
    // The two checksums: what kData's bytes sum to, what the damaged line says.
    const SRecordError sums = CheckImage("x.s19", AsBytes(checksum)).fault.record;
    const std::string line2 = checksum.substr(checksum.find('\n') + 1, kData.size());
    EXPECT_EQ(sums.expected, std::stoul(kData.substr(kData.size() - 2), nullptr, 16));
    EXPECT_EQ(sums.stated, std::stoul(line2.substr(line2.size() - 2), nullptr, 16));
}

TEST(CheckImage, RefusesMoreThanTheMouseTakes)
{
    const ImageCheck check = CheckImage("big.s19", SampleImageBytes(kMaximumImageBytes + 1));
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.fault.defect, ImageDefect::TooLarge);
    EXPECT_EQ(check.fault.bytes, kMaximumImageBytes + 1);
    EXPECT_TRUE(CheckImage("max.s19", SampleImageBytes(kMaximumImageBytes)).ok);
}

// Whatever the path names, at most 1 MiB + 1 byte is read, and the reason
// for a refusal is the system's own. A file that cannot be read is no
// verdict on an image: the commands call it an input/output error.
TEST(ReadImageFile, RefusesWhatIsNoImageFileWithTheReason)
{
    const std::string dir = ::testing::TempDir() + "read-image-file-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string exact = dir + "/exact.s19";
    const std::string over = dir + "/over.s19";
    const std::string sparse = dir + "/sparse.s19";
    const std::string locked = dir + "/locked.s19";
    {
        const std::vector<uint8_t> one = SampleImageBytes(kMaximumImageBytes);
        std::ofstream(exact, std::ios::binary).write(reinterpret_cast<const char*>(one.data()), one.size());
        const std::vector<uint8_t> two = SampleImageBytes(kMaximumImageBytes + 1);
        std::ofstream(over, std::ios::binary).write(reinterpret_cast<const char*>(two.data()), two.size());
        std::ofstream(sparse, std::ios::binary);
        std::filesystem::resize_file(sparse, 200u * 1024 * 1024);
        std::ofstream(locked, std::ios::binary) << "S0\n";
        std::filesystem::permissions(locked, std::filesystem::perms::none);
    }
    struct Case {
        std::string path;
        bool ok;
        bool unreadable;
        ImageDefect defect;
        std::string systemText;
    };
    std::vector<Case> cases = {
        {"/nonexistent/image.s19", false, true, ImageDefect::Unreadable, "No such file or directory"},
        {dir, false, true, ImageDefect::Unreadable, "Is a directory"},
        {"/dev/zero", false, false, ImageDefect::TooLarge, ""},
        {sparse, false, false, ImageDefect::TooLarge, ""},
        {over, false, false, ImageDefect::TooLarge, ""},
        {exact, true, false, ImageDefect::None, ""},
    };
    if (geteuid() != 0) {  // root reads it anyway
        cases.push_back({locked, false, true, ImageDefect::Unreadable, "Permission denied"});
    }
    for (const Case& c : cases) {
        const ImageCheck check = ReadImageFile(c.path);
        EXPECT_EQ(check.ok, c.ok) << c.path;
        EXPECT_EQ(check.unreadable, c.unreadable) << c.path;
        EXPECT_EQ(check.fault.defect, c.defect) << c.path;
        EXPECT_EQ(check.fault.systemText, c.systemText) << c.path;
        if (!c.ok) {
            EXPECT_EQ(check.fault.name, c.path);
            EXPECT_EQ(check.fault.bytes, 0u) << c.path << ": only known to be larger";
        }
    }
    std::filesystem::remove_all(dir);
}

// The host compares the version read back with the image's own as numbers:
// both sides must make the same number of the same text.
TEST(VersionNumber, ReadsTheLeadingNumberAsTheLibraryDoes)
{
    // Leading blanks and a plus sign are accepted and trailing text is ignored. "1e" gives 1
    // because an exponent without digits is not part of the number. Negative, infinite and
    // not-a-number texts all give 0.
    const struct {
        const char* text;
        double number;
    } cases[] = {{"1.06", 1.06}, {"2", 2.0}, {" 1.5", 1.5}, {"+3.25", 3.25}, {".5", 0.5},
                 {"1.06-beta", 1.06}, {"1e2", 100.0}, {"1e", 1.0}, {"beta", 0.0}, {"", 0.0},
                 {"-1", 0.0}, {"inf", 0.0}, {"nan", 0.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(VersionNumber(c.text), c.number) << c.text;
    }
}

TEST(VersionText, IsTheShortestTextOfTheNumber)
{
    EXPECT_EQ(VersionText(1.06), "1.06");
    EXPECT_EQ(VersionText(1.5), "1.5");
    EXPECT_EQ(VersionText(2.0), "2");
    // 1.1 has no exact binary form, so the shortest text must still read back as the identical
    // double, compared without a tolerance.
    EXPECT_EQ(VersionNumber(VersionText(1.1)), 1.1);
}

// Versions as the image writes them: the mouse's number with the image's
// decimals, where that is still the same number.
TEST(VersionAsShown, FollowsTheImagesDecimals)
{
    // 1.05 like "2.1" keeps two decimals, since one decimal would make it another number, while
    // 1.0 like "1.00" gains two zeros. In "1.06-beta" only the digits before the dash count as
    // decimals.
    const struct {
        double version;
        const char* like;
        const char* shown;
    } cases[] = {
        {1.0, "1.00", "1.00"}, {1.05, "1.06", "1.05"}, {1.05, "2.1", "1.05"}, {2.1, "2.1", "2.1"},
        {1.0, "", "1.00"},     {1.125, "", "1.125"},   {3.0, "3", "3"},         {1.06, "1.06-beta", "1.06"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionAsShown(c.version, c.like), c.shown) << c.version << " like " << c.like;
    }
}

}  // namespace
