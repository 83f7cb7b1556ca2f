// The rules of the Windows writes that need no Windows: which names are a
// device, which reparse points are links, and what is left of a person's
// file after each outcome ReplaceFileW documents.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "programs/core/ReplaceWithBackup.h"
#include "programs/core/WindowsTargets.h"

namespace {

TEST(WindowsDeviceNames, AreTheReservedOnesInAnyFolderWithAnyExtension)
{
    const struct {
        const wchar_t* path;
        bool device;
    } cases[] = {
        {L"nul.s19", true},
        {L"C:\\out\\con", true},
        {L"prn.tar.gz", true},
        {L"Aux", true},
        {L"conin$.txt", true},
        {L"CONOUT$", true},
        {L"COM1.s19", true},
        {L"d:/x/lpt9", true},
        {L"COM1 .s19", true},
        // The superscript digits one to three count as digits.
        {L"COM\u00B9.s19", true},
        {L"com\u00B2", true},
        {L"LPT\u00B3.s19", true},
        {L"C:\\out\\lpt\u00B9", true},
        {L"\\\\.\\COM1", true},
        {L"//./pipe/x", true},
        {L"\\\\?\\GLOBALROOT\\Device\\Null", true},
        {L"COM0.s19", false},
        {L"COM10.s19", false},
        {L"COM\u2074.s19", false},
        {L"LPT\u00B0", false},
        {L"console.s19", false},
        {L"firmware.con", false},
        {L"C:\\nul-folder\\image.s19", false},
        {L"\\\\?\\C:\\out\\image.s19", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NamesAWindowsDevice(c.path), c.device) << "case " << (&c - cases);
    }
}

TEST(WindowsReparseTags, OnlyNameSurrogatesAreLinks)
{
    const struct {
        uint32_t tag;
        bool link;
    } cases[] = {
        {0xA000000C, true},   // a symbolic link
        {0xA0000003, true},   // a junction or mount point
        {0xA000001D, true},   // a WSL symbolic link
        {0x9000001A, false},  // a cloud file
        {0x9000601A, false},  // a cloud file (OneDrive's)
        {0x80000013, false},  // deduplicated
        {0x80000017, false},  // compressed by the overlay filter
        {0x00000000, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReparseTagIsALink(c.tag), c.link) << std::hex << c.tag;
    }
}

// A folder and a fake of the calls over it: ReplaceFileW does what its
// documentation says of each outcome.
struct Folder {
    std::map<std::string, std::string> files;
    uint32_t moveError = 0;  // every rename fails with it

    ReplaceCalls Calls(std::function<uint32_t(Folder&)> replace)
    {
        ReplaceCalls calls;
        calls.replace = [this, replace](const std::string&, const std::string&, const std::string&) {
            return replace(*this);
        };
        calls.move = [this](const std::string& from, const std::string& to) -> uint32_t {
            if (moveError) {
                return moveError;
            }
            if (!files.count(from)) {
                return 2;
            }
            if (files.count(to)) {
                return 183;
            }
            files[to] = files[from];
            files.erase(from);
            return 0;
        };
        calls.remove = [this](const std::string& path) -> uint32_t { return files.erase(path) ? 0 : 2; };
        calls.exists = [this](const std::string& path) { return files.count(path) != 0; };
        calls.errorText = [](uint32_t error) { return "error " + std::to_string(error); };
        return calls;
    }
};

const std::string kPath = "fw.s19";
const std::string kTemporary = "fw.s19.tmp-7";
const std::string kBackup = "fw.s19.old-7";

// What ReplaceFileW leaves, by its documented return codes.
uint32_t Replaced(Folder& f)
{
    f.files[kBackup] = f.files[kPath];
    f.files[kPath] = f.files[kTemporary];
    f.files.erase(kTemporary);
    return 0;
}

std::function<uint32_t(Folder&)> NothingMoved(uint32_t error)
{
    return [error](Folder&) { return error; };
}

// 1177: the replaced file is at the backup name, the new one at its own.
uint32_t ReplacedFileAtBackup(Folder& f)
{
    f.files[kBackup] = f.files[kPath];
    f.files.erase(kPath);
    return kErrorUnableToMoveReplacement2;
}

// 1176 as it is without a backup name: the replaced file no longer exists.
uint32_t ReplacedFileGone(Folder& f)
{
    f.files.erase(kPath);
    return kErrorUnableToMoveReplacement;
}

TEST(ReplaceWithBackup, LeavesEitherFileWhateverReplaceFileDoes)
{
    using Files = std::map<std::string, std::string>;
    const struct {
        const char* name;
        std::function<uint32_t(Folder&)> replace;
        uint32_t moveError;
        Files left;
        uint32_t error;
        std::string text;
    } cases[] = {
        {"replaced, the backup removed", Replaced, 0, {{kPath, "new"}}, 0, ""},
        {"1175: the replaced file cannot be removed", NothingMoved(kErrorUnableToRemoveReplaced), 0,
         {{kPath, "old"}}, 1175, "error 1175"},
        {"1176 with a backup name: both keep their names", NothingMoved(kErrorUnableToMoveReplacement), 0,
         {{kPath, "old"}}, 1176, "error 1176"},
        {"another error: both keep their names", NothingMoved(87), 0, {{kPath, "old"}}, 87, "error 87"},
        {"1177: the backup put back", ReplacedFileAtBackup, 0, {{kPath, "old"}}, 1177, "error 1177"},
        {"1177, and the backup cannot be put back", ReplacedFileAtBackup, 5,
         {{kBackup, "old"}, {kTemporary, "new"}}, 1177,
         "error 1177; the file as it was is now " + kBackup + ", the new image " + kTemporary},
        {"the replaced file gone: the new image takes its name", ReplacedFileGone, 0, {{kPath, "new"}}, 0, ""},
        {"the replaced file gone, and the new image cannot take its name", ReplacedFileGone, 5,
         {{kTemporary, "new"}}, 1176, "error 1176; the file as it was is gone, the new image is " + kTemporary},
    };
    for (const auto& c : cases) {
        Folder folder;
        folder.files = {{kPath, "old"}, {kTemporary, "new"}};
        folder.moveError = c.moveError;
        const ReplaceOutcome outcome = ReplaceWithBackup(kPath, kTemporary, kBackup, folder.Calls(c.replace));
        EXPECT_EQ(folder.files, c.left) << c.name;
        EXPECT_EQ(outcome.error, c.error) << c.name;
        EXPECT_EQ(outcome.text, c.text) << c.name;
    }
}

}  // namespace
