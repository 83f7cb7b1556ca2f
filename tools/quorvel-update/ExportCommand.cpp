/*
 * Fetches the image embedded in the library, writes it to the chosen file and then checks it,
 * reporting the outcome as text or as one JSON object. A single JsonLine is filled along the way,
 * and the failures share one lambda that prints the problem and yields kExitFailed.
 */
#include <fstream>

#include "tools/quorvel-update/FirmwareImage.h"
#include "tools/quorvel-update/JsonLine.h"
#include "tools/quorvel-update/Procedure.h"
#include "tools/quorvel-update/Tool.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Truncation replaces an existing file. A failed open sets the stream's fail state, so it also
    // ends as false below.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test must come after it to notice a write that fails
    // late, such as on a full disk.
    file.close();
    return !file.fail();
}

}  // namespace

int RunExport(const CommandLine& line, const QuorvelApi& api, const ToolIo& io)
{
    const std::string path = line.path.empty() ? "temp.bin" : line.path;
    JsonLine json;
    json.Add("command", "export").Add("file", path);
    auto fail = [&](const std::string& problem) {
        Say(io, "export failed: " + problem);
        if (line.json) {
            PrintJson(io, json.Add("ok", false).Add("error", problem).Text());
        }
        return kExitFailed;
    };
    const ExportResult exported = ExportEmbeddedImage(api);
    if (!exported.ok) {
        return fail(exported.problem);
    }
    if (!WriteFile(path, exported.bytes)) {
        return fail("cannot write " + path);
    }
    // Written even when it does not check out, so that it can be looked at.
    const ImageCheck check = CheckImage("embedded image", exported.bytes);
    // The command fails here although the file has been written and stays on disk.
    if (!check.ok) {
        return fail("the embedded image is not a valid image: " + check.error);
    }
    json.Add("ok", true).Add("version", check.image.version);
    json.Add("bytes", static_cast<int64_t>(check.image.bytes.size()));
    if (line.json) {
        PrintJson(io, json.Text());
    } else {
        std::fprintf(io.out, "exported the embedded image, version %s, %zu bytes, to %s\n",
                     check.image.version.c_str(), check.image.bytes.size(), path.c_str());
    }
    return kExitSuccess;
}
