// The release's cabinet archive in fwupdtool against the mouse on the fake
// bus: it updates an older firmware, refuses the same and a newer one unless
// told, and reinstalls when asked.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/fwupd/FwupdOnFakeMouse.h"

namespace {

std::string CabinetPath()
{
    std::ifstream list(QUORVEL_FWUPD_CABINET_LIST);
    std::string name;
    std::getline(list, name);
    return std::string(QUORVEL_FWUPD_CABINET_DIR) + "/" + name;
}

struct CabinetCase {
    const char* name;
    const char* mouseVersion;
    std::vector<std::string> options;
    bool installs;
    const char* said;  // part of the output of a refusal
};

void PrintTo(const CabinetCase& cabinet, std::ostream* out)
{
    *out << cabinet.name;
}

class FwupdCabinet : public testing::TestWithParam<CabinetCase> {};

TEST_P(FwupdCabinet, InstallsOnlyWhatTheVersionsAllow)
{
    const CabinetCase& cabinet = GetParam();
    FwupdOnFakeMouse fake(cabinet.mouseVersion);
    std::vector<std::string> arguments = {"install", CabinetPath()};
    arguments.insert(arguments.end(), cabinet.options.begin(), cabinet.options.end());
    const FwupdRun run = fake.Tool(arguments);
    EXPECT_EQ(run.status == 0, cabinet.installs) << run.output;
    if (cabinet.said) {
        EXPECT_NE(run.output.find(cabinet.said), std::string::npos) << run.output;
    }
    EXPECT_EQ(fake.Model().Commits(), cabinet.installs ? 1u : 0u);
    EXPECT_EQ(fake.Model().Version(), cabinet.installs ? "1.06" : cabinet.mouseVersion);
    // A refusal sends nothing after the enumeration's version query.
    if (!cabinet.installs) {
        EXPECT_EQ(fake.Bus().Writes(fake.Mouse()).size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, FwupdCabinet,
    testing::Values(CabinetCase{"Newer", "1.05", {}, true, nullptr},
                    CabinetCase{"Same", "1.06", {}, false, "is already installed"},
                    CabinetCase{"Older", "1.07", {}, false, "is older than installed"},
                    CabinetCase{"SameReinstalled", "1.06", {"--allow-reinstall"}, true,
                                nullptr}),
    [](const testing::TestParamInfo<CabinetCase>& info) { return std::string(info.param.name); });

}  // namespace
