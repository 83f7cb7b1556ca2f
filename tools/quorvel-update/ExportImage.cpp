// The embedded image through ExportFile, which writes "temp.bin" into the
// current directory: a fresh directory of our own takes it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "tools/quorvel-update/Procedure.h"

namespace fs = std::filesystem;

namespace {

// Tries up to 16 random names. On success *directory exists and the caller has to remove it; on
// failure *problem says why.
bool MakeFreshDirectory(fs::path* directory, std::string* problem)
{
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) {
        *problem = "no temporary directory: " + error.message();
        return false;
    }
    std::random_device device;
    // The clock is mixed in because random_device may be deterministic on some platforms, which
    // would repeat the same names.
    std::mt19937_64 random(device() ^ static_cast<uint64_t>(
                                          std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 16; ++attempt) {
        *directory = base / ("quorvel-export-" + std::to_string(random()));
        // Returns false when the name already exists, so a directory made by someone else is not
        // taken over and another name is tried.
        if (fs::create_directory(*directory, error)) {
            return true;
        }
    }
    *problem = "cannot create a directory in " + base.string() + ": " + error.message();
    return false;
}

}  // namespace

// Changes the current directory, which belongs to the whole process, for the length of the library
// call. No other thread should resolve relative paths meanwhile.
ExportResult ExportEmbeddedImage(const QuorvelApi& api)
{
    ExportResult result;
    fs::path directory;
    if (!MakeFreshDirectory(&directory, &result.problem)) {
        return result;
    }
    std::error_code error;
    // The old directory must be known before leaving it; if it cannot be read, the change is not
    // attempted.
    const fs::path previous = fs::current_path(error);
    if (!error) {
        fs::current_path(directory, error);
    }
    if (error) {
        // The message is built before remove_all, which reuses and overwrites error.
        result.problem = "cannot enter " + directory.string() + ": " + error.message();
        fs::remove_all(directory, error);
        return result;
    }
    const int exported = api.ExportFile();
    // Restored before the result is examined, so success and failure both return to the caller's
    // directory and relative paths given by the user keep their meaning.
    fs::current_path(previous, error);

    if (!exported) {
        result.problem = "the library could not export its embedded image";
    } else {
        std::ifstream file(directory / "temp.bin", std::ios::binary);
        result.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // A file that could not be opened has neither good nor eof set, so it is reported as
        // unreadable and not as an empty image.
        result.ok = file.good() || file.eof();
        if (!result.ok) {
            result.problem = "cannot read the exported image";
        }
    }
    fs::remove_all(directory, error);
    return result;
}
