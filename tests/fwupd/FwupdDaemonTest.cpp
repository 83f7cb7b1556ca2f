// fwupd's daemon with the plugin, on a D-Bus socket of its own, driven by
// fwupdmgr against the mouse on the fake bus; and fwupd's emulation: an
// update recorded there once replays in fwupdtool without the mouse, and
// fails on another image.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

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
    EXPECT_EQ(fake.Model().Version(), "1.06") << run.output;
    EXPECT_EQ(fake.Model().Commits(), 1u);
}

// A stop of fwupd's daemon (SIGTERM, as systemd sends it) during the write.
// The daemon runs the update in its main loop, where it also takes the
// signal, and mostly takes it once the update has ended; but now and then it
// ends during the write, the mouse left waiting for the rest of the image.
// Either way the next start lists the mouse as it is: updated, or with the
// advice to plug it in again.
TEST(FwupdDaemon, StoppedDuringTheWriteLeavesTheMouseAsTheNextStartListsIt)
{
    SKIP_UNLESS_ROOT();
    FwupdOnFakeMouse fake("1.05");
    ASSERT_TRUE(fake.StartDaemon()) << fake.DaemonLog();
    // The write query, the two initialisations, then the chunks: the third
    // is acknowledged only once the daemon has had its SIGTERM, well within
    // the plugin's wait (200 ms under the tests' quirk).
    const size_t thirdChunk = fake.Bus().Writes(fake.Mouse()).size() + 3 + 2;
    fake.Bus().AnswerNothingFrom(fake.Mouse(), thirdChunk);
    fake.OnWrites(thirdChunk + 1, [&fake] {
        kill(fake.DaemonPid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        fake.Bus().AnswerNothingFrom(fake.Mouse(), 1000);
        fake.Bus().Send(fake.Mouse(), qvsim::Bytes(12, 0));
    });
    const FwupdRun run = fake.Client({"install", ReleaseCabinet()});
    fake.StopDaemon();
    EXPECT_NE(fake.DaemonLog().find("Received SIGTERM"), std::string::npos) << fake.DaemonLog();

    const FwupdRun listed = fake.Tool({"get-devices"});
    if (fake.Model().Commits() == 1) {
        EXPECT_EQ(fake.Model().Version(), "1.06");
        EXPECT_NE(listed.output.find("Current version:    1.06"), std::string::npos) << listed.output;
    } else {
        EXPECT_EQ(fake.Model().Version(), "1.05") << run.output;
        EXPECT_NE(listed.output.find("unplug it and plug it in again in update mode"), std::string::npos)
            << run.output << listed.output;
    }
}

// The release signs its cabinet when its OpenPGP key is set: fwupd's daemon,
// which trusts only signed archives by default, takes it once the key is in
// its keyring, and still refuses the unsigned one.
TEST(FwupdDaemon, TakesTheCabinetSignedByTheReleasesKeyAndRefusesAnUnsignedOne)
{
    SKIP_UNLESS_ROOT();
    FwupdOnFakeMouse fake("1.05");
    const std::string home = fake.Folder() + "/gnupg";
    std::filesystem::create_directories(home);
    std::filesystem::permissions(home, std::filesystem::perms::owner_all);
    setenv("GNUPGHOME", home.c_str(), 1);
    // gpg starts an agent for the keyring; it goes with the case.
    struct AgentStop {
        FwupdOnFakeMouse& fake;
        ~AgentStop() { fake.Run({"gpgconf", "--kill", "gpg-agent"}); }
    } agentStop{fake};
    const std::string user = "Quorvel release test <release-test@quorvel.invalid>";
    const FwupdRun key =
        fake.Run({"gpg", "--batch", "--passphrase", "", "--quick-gen-key", user, "ed25519", "sign", "never"});
    ASSERT_EQ(key.status, 0) << key.output;
    const FwupdRun exported = fake.Run({"gpg", "--armor", "--export", "release-test@quorvel.invalid"});
    ASSERT_EQ(exported.status, 0) << exported.output;
    std::filesystem::create_directories(fake.Folder() + "/etc/pki/fwupd");
    fake.WriteFile("etc/pki/fwupd/GPG-KEY-Quorvel-Release-Test",
                   std::vector<uint8_t>(exported.output.begin(), exported.output.end()));

    const std::string signedDir = fake.Folder() + "/signed";
    const FwupdRun made = fake.Run({QUORVEL_CMAKE_COMMAND, "-DIMAGE=" QUORVEL_RELEASE_IMAGE,
                                    "-DTEMPLATE=" QUORVEL_FWUPD_METAINFO_TEMPLATE, "-DOUTPUT_DIR=" + signedDir,
                                    "-DFWUPDTOOL=" QUORVEL_FWUPDTOOL, "-DGUID=" QUORVEL_FWUPD_GUID,
                                    "-DVID=" QUORVEL_UPDATE_MODE_VID, "-DPID=" QUORVEL_UPDATE_MODE_PID,
                                    "-DHOMEPAGE=https://quorvel.invalid/", "-DRELEASE_DATE=2026-12-25",
                                    "-DGPG_KEY=release-test@quorvel.invalid", "-P", QUORVEL_FWUPD_CABINET_SCRIPT});
    ASSERT_EQ(made.status, 0) << made.output;

    ASSERT_TRUE(fake.StartDaemon(true)) << fake.DaemonLog();
    const FwupdRun unsigned_ = fake.Client({"install", ReleaseCabinet()});
    EXPECT_NE(unsigned_.status, 0) << unsigned_.output;
    EXPECT_NE(unsigned_.output.find("firmware signature missing or not trusted"), std::string::npos)
        << unsigned_.output;
    EXPECT_EQ(fake.Model().Commits(), 0u);
    const FwupdRun signed_ = fake.Client({"install", signedDir + "/quorvel-1.06.cab"});
    EXPECT_EQ(signed_.status, 0) << signed_.output << fake.DaemonLog();
    EXPECT_EQ(fake.Model().Version(), "1.06");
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
