// ExportFile: the embedded image written to "temp.bin" in the current folder.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "api/LastError.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty result, just like a file of no bytes, so callers
// that must tell the two apart need a check of their own.
qvsim::Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return qvsim::Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary: it empties an existing file on opening and is flushed and closed at
// the end of the statement, so the bytes are on disk before the export runs.
void WriteAll(const fs::path& path, const qvsim::Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each case works in a folder of its own, made the current directory.
class Export : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        // The process id keeps test programs running side by side apart. Cases within one process
        // reuse the name and rely on TearDown having removed the folder.
        folder = fs::temp_directory_path() / ("qv-export-" + std::to_string(getpid()));
        fs::create_directories(folder);
        fs::current_path(folder);
        // Read after the change of folder, so a relative path would be looked up in the new one.
        // The check below keeps a missing image from matching an empty export.
        image = ReadAll(QUORVEL_IMAGE_FILE);
        ASSERT_FALSE(image.empty());
    }
    void TearDown() override
    {
        fs::current_path(previous);
        // ReadOnlyFolder takes the owner's write permission away, and entries cannot be deleted
        // from a folder without it.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder);
    }

    fs::path previous;
    fs::path folder;
    qvsim::Bytes image;
};

TEST_F(Export, WritesTheEmbeddedImageWithoutADeviceAndTouchesNoState)
{
    const ModuleState before = g_module;
    EXPECT_EQ(ExportFile(), 1);
    EXPECT_EQ(ReadAll("temp.bin"), image);
    EXPECT_EQ(std::memcmp(&before, &g_module, sizeof before), 0);
}

TEST_F(Export, TruncatesALongerFileAndRepeats)
{
    // The old file is 1000 bytes longer than the image, so an export that only wrote over its
    // start would leave a tail of 0xAB and fail the comparison.
    WriteAll("temp.bin", qvsim::Bytes(image.size() + 1000, 0xAB));
    EXPECT_EQ(ExportFile(), 1);
    EXPECT_EQ(ReadAll("temp.bin"), image);
    EXPECT_EQ(ExportFile(), 1);
    EXPECT_EQ(ReadAll("temp.bin"), image);
}

struct Refusal {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture. A case that keeps a
    // descriptor open hands it out through heldOpen, and the test closes it after the export.
    void (*arrange)(int* heldOpen);
};

void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.name;
}

class ExportRefused : public Export, public ::testing::WithParamInterface<Refusal> {};

// A refused open leaves everything as it was: the file's content and the
// last-error message.
TEST_P(ExportRefused, ReturnsZeroAndLeavesTheOldContent)
{
    // Puts a message in place first, so that the pointer comparison after the export would notice
    // a new message as well as a cleared one.
    SetLastError(31);
    RecordErrorMessage(TEXT("WritePipe"));
    const QUORVEL_WCHAR* message = GetLastErrorMessage();
    int heldOpen = -1;
    GetParam().arrange(&heldOpen);
    // False for the directory and for the read-only folder, where there is no old content to
    // compare.
    const bool isFile = fs::is_regular_file("temp.bin");
    const qvsim::Bytes old = isFile ? ReadAll("temp.bin") : qvsim::Bytes{};

    EXPECT_EQ(ExportFile(), 0);
    EXPECT_EQ(GetLastErrorMessage(), message);
    if (isFile) {
        EXPECT_EQ(ReadAll("temp.bin"), old);
    }
    if (heldOpen >= 0) {
        close(heldOpen);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , ExportRefused,
    ::testing::Values(
        Refusal{"DirectoryOfThatName", [](int*) { fs::create_directory("temp.bin"); }},
        Refusal{"ReadOnlyFile",
                [](int*) {
                    WriteAll("temp.bin", {1, 2, 3});
                    fs::permissions("temp.bin", fs::perms::owner_read | fs::perms::group_read);
                }},
        Refusal{"HeldOpenElsewhere",
                [](int* held) {
                    WriteAll("temp.bin", {4, 5, 6});
                    *held = open("temp.bin", O_RDWR);
                    // The lock belongs to this opening of the file, so another opening in the same
                    // process still conflicts with it for as long as the descriptor stays open.
                    ASSERT_EQ(flock(*held, LOCK_EX), 0);
                }},
        Refusal{"ReadOnlyFolder",
                [](int*) {
                    fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Export, AnEmptyOrMissingImageGivesAnEmptyFile)
{
    WriteAll("temp.bin", {1, 2, 3});
    qvsim::ReplaceResource(TEXT("S19"), 104, {});
    EXPECT_EQ(ExportFile(), 1);
    EXPECT_TRUE(ReadAll("temp.bin").empty());

    WriteAll("temp.bin", {1, 2, 3});
    qvsim::RemoveResource(TEXT("S19"), 104);
    EXPECT_EQ(ExportFile(), 1);
    // Needed beside the next check, because ReadAll also returns no bytes for a file that is not
    // there.
    EXPECT_TRUE(fs::exists("temp.bin"));
    EXPECT_TRUE(ReadAll("temp.bin").empty());
}

// The image is found through the library's own module, whatever its file is
// called: a renamed copy still exports it.
TEST_F(Export, FindsTheImageInARenamedLibrary)
{
    const fs::path renamed = folder / "renamed-updater-library.so";
    fs::copy_file(QUORVEL_SHARED_LIBRARY, renamed);
    void* library = dlopen(renamed.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // Looked up through the handle, so the call goes to the renamed copy and not to the library
    // the test is linked with.
    auto exportFile = reinterpret_cast<int (*)()>(dlsym(library, "ExportFile"));
    ASSERT_NE(exportFile, nullptr);
    EXPECT_EQ(exportFile(), 1);
    EXPECT_EQ(ReadAll("temp.bin"), image);
}

}  // namespace
