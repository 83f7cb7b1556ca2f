// The built quorvel-update names the library the dynamic loader gave it, not
// its own version: run with the build's libquorvel.so and with the same
// library built one patch further, found first through LD_LIBRARY_PATH as an
// upgraded libquorvel package would be.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "tests/common/JsonObject.h"

namespace {

struct LibraryCase {
    const char* name;
    const char* libraryDir;  // searched first; empty: the build's own, by the tool's RUNPATH
    const char* version;     // what the tool must name
};

void PrintTo(const LibraryCase& library, std::ostream* out)
{
    *out << library.name;
}

const LibraryCase kLibraries[] = {
    {"TheBuildsOwn", "", QUORVEL_PROJECT_VERSION},
    {"TheNextPatch", QV_NEXT_PATCH_LIBRARY_DIR, QV_NEXT_PATCH_VERSION},
};

// The tool's standard output for `arguments`.
std::string RunTool(const LibraryCase& library, const std::string& arguments)
{
    const std::string environment = *library.libraryDir
                                        ? std::string("env LD_LIBRARY_PATH='") + library.libraryDir + "' "
                                        : std::string("env -u LD_LIBRARY_PATH ");
    std::FILE* tool = popen((environment + "'" QV_UPDATER_BINARY "' " + arguments + " 2>/dev/null").c_str(), "r");
    std::string out;
    if (tool) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, tool)) > 0;) {
            out.append(buffer, n);
        }
        pclose(tool);
    }
    return out;
}

class LoadedLibrary : public testing::TestWithParam<LibraryCase> {};

TEST_P(LoadedLibrary, VersionNamesIt)
{
    const LibraryCase& library = GetParam();
    const std::string text = RunTool(library, "--version");
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1)),
              std::string("quorvel-update " QUORVEL_PROJECT_VERSION "\nlibrary ") + library.version)
        << text;

    JsonObject json;
    const std::string document = RunTool(library, "--version --json");
    ASSERT_TRUE(ParseJsonObject(document, &json)) << document;
    EXPECT_EQ(json["toolVersion"].text, QUORVEL_PROJECT_VERSION);
    EXPECT_EQ(json["libraryVersion"].kind, JsonValue::String);
    EXPECT_EQ(json["libraryVersion"].text, library.version);
}

INSTANTIATE_TEST_SUITE_P(Libraries, LoadedLibrary, testing::ValuesIn(kLibraries),
                         [](const testing::TestParamInfo<LibraryCase>& info) { return std::string(info.param.name); });

}  // namespace
