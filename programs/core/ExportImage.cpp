// The embedded image through ExportFile, which writes "temp.bin" into the
// current directory: a fresh directory of our own takes it.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "programs/core/HostFiles.h"
#include "programs/core/Procedure.h"

namespace fs = std::filesystem;

namespace {

// Paths as UTF-8, as every text of the tool, on either system.
std::string Utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Where the temporary folder comes from, when something names it.
std::string TemporaryFolderSetting()
{
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
        if (const char* value = std::getenv(name); value && *value) {
            return std::string(name) + "=" + value;
        }
    }
    return {};
}

bool Fail(ExportResult* result, ExportDefect defect, const std::error_code& error, std::string folder = {})
{
    result->defect = defect;
    result->folder = std::move(folder);
    result->systemText = error ? error.message() : "";
    return false;
}

bool MakeFreshDirectory(fs::path* directory, ExportResult* result)
{
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) {
        result->setting = TemporaryFolderSetting();
        return Fail(result, ExportDefect::TemporaryFolderUnusable, error);
    }
    std::random_device device;
    std::mt19937_64 random(device() ^ static_cast<uint64_t>(
                                          std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 16; ++attempt) {
        *directory = base / ("quorvel-export-" + std::to_string(random()));
        if (fs::create_directory(*directory, error)) {
            return true;
        }
        if (error != std::errc::file_exists) {
            break;
        }
    }
    return Fail(result, ExportDefect::CannotCreateFolder, error, Utf8(base));
}

// The library's image is built in; anything this large is not one.
constexpr size_t kMaximumExportBytes = 16 * 1024 * 1024;

}  // namespace

ExportResult ExportEmbeddedImage(const QuorvelApi& api)
{
    ExportResult result;
    fs::path directory;
    if (!MakeFreshDirectory(&directory, &result)) {
        return result;
    }
    std::error_code error;
    const fs::path previous = fs::current_path(error);
    if (!error) {
        fs::current_path(directory, error);
    }
    if (error) {
        Fail(&result, ExportDefect::CannotEnterFolder, error, Utf8(directory));
        fs::remove_all(directory, error);
        return result;
    }
    const int exported = api.ExportFile();
    fs::current_path(previous, error);

    if (!exported) {
        result.defect = ExportDefect::LibraryFailed;
    } else {
        FileRead read = ReadFileBounded(Utf8(directory / "temp.bin"), kMaximumExportBytes);
        result.ok = read.ok;
        result.bytes = std::move(read.bytes);
        if (!read.ok) {
            result.defect = read.tooLarge ? ExportDefect::TooLarge : ExportDefect::CannotRead;
            result.systemText = read.error;
        }
    }
    fs::remove_all(directory, error);
    return result;
}
