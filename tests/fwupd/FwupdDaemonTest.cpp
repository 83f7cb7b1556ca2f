// fwupd's daemon with the plugin, on a D-Bus socket of its own, driven by
// fwupdmgr against the mouse on the fake bus; and fwupd's emulation: an
// update recorded there once replays in fwupdtool without the mouse, and
// fails on another image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "tests/fwupd/FwupdOnFakeMouse.h"

namespace {

std::string ReleaseCabinet()
{
    std::ifstream list(QUORVEL_FWUPD_CABINET_LIST);
    std::string name;
    std::getline(list, name);
    return std::string(QUORVEL_FWUPD_CABINET_DIR) + "/" + name;
}

// A cabinet of another image, as fwupdtool build-cabinet makes one.
std::string OtherCabinet(FwupdOnFakeMouse& fake, const std::string& version)
{
    const std::string metainfo =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<component type=\"firmware\">"
        "<id>org.quorvel.mouse.firmware</id><name>Quorvel mouse</name><summary>Firmware</summary>"
        "<provides><firmware type=\"flashed\">" QUORVEL_FWUPD_GUID "</firmware></provides>"
        "<releases><release version=\"" + version + "\" date=\"2026-12-25\">"
        "<checksum filename=\"firmware.s19\" target=\"content\"/></release></releases>"
        "<custom><value key=\"LVFS::VersionFormat\">pair</value></custom></component>\n";
    fake.WriteFile("firmware.metainfo.xml", std::vector<uint8_t>(metainfo.begin(), metainfo.end()));
    fake.WriteFile("firmware.s19", ImageOfVersion(version));
    const std::string cabinet = fake.Folder() + "/other-" + version + ".cab";
    const FwupdRun made = fake.Tool({"build-cabinet", cabinet, fake.Folder() + "/firmware.s19",
                                     fake.Folder() + "/firmware.metainfo.xml"});
    EXPECT_EQ(made.status, 0) << made.output;
    return cabinet;
}

// Without polkit, fwupd's daemon trusts a client that is root, and no other.
#define SKIP_UNLESS_ROOT()                                                  \
    if (geteuid() != 0) {                                                   \
        GTEST_SKIP() << "fwupd's daemon without polkit trusts only root";   \
    }

TEST(FwupdDaemon, InstallsTheCabinetThroughFwupdmgr)
{
    SKIP_UNLESS_ROOT();
    FwupdOnFakeMouse fake("1.05");
    ASSERT_TRUE(fake.StartDaemon()) << fake.DaemonLog();
    const FwupdRun devices = fake.Client({"get-devices"});
    EXPECT_NE(devices.output.find("Quorvel mouse"), std::string::npos) << devices.output;
    const FwupdRun run = fake.Client({"install", ReleaseCabinet()});
    EXPECT_EQ(run.status, 0) << run.output << fake.DaemonLog();
    EXPECT_EQ(fake.Model().Version(), "1.06");
    EXPECT_EQ(fake.Model().Commits(), 1u);
}

TEST(FwupdEmulation, AnUpdateRecordedOnceReplaysWithoutTheMouseAndFailsOnAnotherImage)
{
    SKIP_UNLESS_ROOT();
    FwupdOnFakeMouse fake("1.05");
    // Tagged, the mouse is recorded from its next enumeration on.
    ASSERT_TRUE(fake.StartDaemon()) << fake.DaemonLog();
    const FwupdRun tagged = fake.Client({"emulation-tag", QUORVEL_FWUPD_GUID});
    ASSERT_EQ(tagged.status, 0) << tagged.output << fake.DaemonLog();
    fake.StopDaemon();
    ASSERT_TRUE(fake.StartDaemon()) << fake.DaemonLog();
    const FwupdRun installed = fake.Client({"install", ReleaseCabinet()});
    ASSERT_EQ(installed.status, 0) << installed.output << fake.DaemonLog();
    const std::string emulation = fake.Folder() + "/emulation.zip";
    const FwupdRun saved = fake.Client({"emulation-save", emulation});
    ASSERT_EQ(saved.status, 0) << saved.output << fake.DaemonLog();
    fake.StopDaemon();
    ASSERT_EQ(fake.Model().Commits(), 1u);

    fake.Bus().Unplug(fake.Mouse());
    const size_t writes = fake.Bus().Writes(fake.Mouse()).size();
    const FwupdRun replayed = fake.Tool({"emulation-load", emulation, ReleaseCabinet()});
    EXPECT_EQ(replayed.status, 0) << replayed.output;
    const FwupdRun other = fake.Tool({"emulation-load", emulation, OtherCabinet(fake, "1.07")});
    EXPECT_NE(other.status, 0) << other.output;
    EXPECT_NE(other.output.find("no event with ID"), std::string::npos) << other.output;
    EXPECT_EQ(fake.Bus().Writes(fake.Mouse()).size(), writes);
}

}  // namespace
