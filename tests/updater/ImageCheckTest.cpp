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
    // Stops the test here on a refusal, since the image's fields are compared only for an accepted
    // file.
    ASSERT_TRUE(check.ok) << check.error;
    EXPECT_EQ(check.image.version, "1.06");
    EXPECT_EQ(check.image.versionNumber, 1.06);
    // The image keeps the file's bytes as they were given, records and line ends included, not the
    // data decoded from them.
    EXPECT_EQ(check.image.bytes, bytes);
}

TEST(CheckImage, RefusesABadImageNamingTheFileAndLine)
{
    const struct {
        const char* name;
        std::string text;
        std::string error;  // the beginning of the error
    } cases[] = {
        {"NoHeaderVersion", Lines({Record(0, 0, AsBytes("firmware")), kData, kEnd}), "x.s19:1: the header does not name"},
        {"VersionNotANumber", Lines({Record(0, 0, AsBytes("QVFW beta")), kData, kEnd}), "x.s19:1: the header's version \"beta\""},
        {"VersionZero", Lines({Record(0, 0, AsBytes("QVFW 0.0")), kData, kEnd}), "x.s19:1: the header's version \"0.0\""},
        {"VersionNegative", Lines({Record(0, 0, AsBytes("QVFW -1")), kData, kEnd}), "x.s19:1:"},
        {"VersionInfinite", Lines({Record(0, 0, AsBytes("QVFW inf")), kData, kEnd}), "x.s19:1:"},
        {"NoTermination", Lines({kHeader, kData}), "x.s19:"},
        {"DataBeforeHeader", Lines({kData, kHeader, kEnd}), "x.s19:1:"},
        {"GarbageOnLine3", Lines({kHeader, kData, "hello", kEnd}), "x.s19:3:"},
        {"Empty", "", "x.s19:"},
    };
    for (const auto& c : cases) {
        const ImageCheck check = CheckImage("x.s19", AsBytes(c.text));
        EXPECT_FALSE(check.ok) << c.name;
        // With a start position of 0, rfind can match only at the very beginning, so a result of 0
        // means that the error starts with the expected text; otherwise it is npos.
        EXPECT_EQ(check.error.rfind(c.error, 0), 0u) << c.name << ": " << check.error;
    }
}

TEST(CheckImage, RefusesMoreThanTheMouseTakes)
{
    const ImageCheck check = CheckImage("big.s19", SampleImageBytes(kMaximumImageBytes + 1));
    EXPECT_FALSE(check.ok);
    EXPECT_NE(check.error.find("more than the mouse takes"), std::string::npos) << check.error;
    // The limit is inclusive: a file of exactly kMaximumImageBytes passes and one byte more is
    // refused.
    EXPECT_TRUE(CheckImage("max.s19", SampleImageBytes(kMaximumImageBytes)).ok);
}

// Whatever the path names, at most 1 MiB + 1 byte is read, and the reason
// for a refusal is the system's own. A file that cannot be read is no
// verdict on an image: the commands call it an input/output error.
TEST(ReadImageFile, RefusesWhatIsNoImageFileWithTheReason)
{
    // The process id keeps test processes running at the same time out of each other's directory.
    const std::string dir = ::testing::TempDir() + "read-image-file-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string exact = dir + "/exact.s19";
    const std::string over = dir + "/over.s19";
    const std::string sparse = dir + "/sparse.s19";
    const std::string locked = dir + "/locked.s19";
    {
        const std::vector<uint8_t> one = SampleImageBytes(kMaximumImageBytes);
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before ReadImageFile opens it.
        std::ofstream(exact, std::ios::binary).write(reinterpret_cast<const char*>(one.data()), one.size());
        const std::vector<uint8_t> two = SampleImageBytes(kMaximumImageBytes + 1);
        std::ofstream(over, std::ios::binary).write(reinterpret_cast<const char*>(two.data()), two.size());
        std::ofstream(sparse, std::ios::binary);
        // Growing the file sets its length to 209715200 bytes without writing them, so a far too
        // large file costs little to make.
        std::filesystem::resize_file(sparse, 200u * 1024 * 1024);
        std::ofstream(locked, std::ios::binary) << "S0\n";
        // Permissions go last, because a file without any could not be opened for writing by an
        // ordinary user.
        std::filesystem::permissions(locked, std::filesystem::perms::none);
    }
    struct Case {
        std::string path;
        bool ok;
        // Set where the system refused the read; a file that is merely too large was read and
        // judged, so it is not ok but not unreadable either.
        bool unreadable;
        std::string error;
    };
    // /dev/zero never ends, so only a bounded read can return from it. The files over and exact
    // differ by the single byte that decides between refusal and acceptance.
    std::vector<Case> cases = {
        {"/nonexistent/image.s19", false, true,
         "/nonexistent/image.s19: cannot read the file: No such file or directory"},
        {dir, false, true, dir + ": cannot read the file: Is a directory"},
        {"/dev/zero", false, false, "/dev/zero: larger than 1 MiB (1048576 bytes), the most the mouse takes"},
        {sparse, false, false, sparse + ": larger than 1 MiB"},
        {over, false, false, over + ": larger than 1 MiB"},
        {exact, true, false, ""},
    };
    if (geteuid() != 0) {  // root reads it anyway
        cases.push_back({locked, false, true, locked + ": cannot read the file: Permission denied"});
    }
    for (const Case& c : cases) {
        const ImageCheck check = ReadImageFile(c.path);
        // These checks do not end the test on a failure, so the remaining paths are still tried
        // and the directory is removed below.
        EXPECT_EQ(check.ok, c.ok) << c.path << ": " << check.error;
        EXPECT_EQ(check.unreadable, c.unreadable) << c.path;
        EXPECT_EQ(check.error.rfind(c.error, 0), 0u) << check.error;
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
