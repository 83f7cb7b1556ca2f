// Debian's own fwupdtool, with the plugin loaded from this build, run as a
// child of the test against the mouse on the fake USB bus. The bus lives in
// the test process, which serves the child's usbfs ioctls (umockdev's preload
// in the child sends them here); fwupd's own state, cache and quirks lie in a
// folder of the case's own.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/sim/FirmwareModel.h"
#include "tests/usb/FakeUsbBus.h"

struct FwupdRun {
    int status = -1;  // the exit status, or -1 when it did not exit
    std::string output;  // stdout and stderr, interleaved as written
};

class FwupdOnFakeMouse {
public:
    // A mouse on the bus with the firmware `version`, in update mode unless
    // it has another product ID.
    explicit FwupdOnFakeMouse(const std::string& version, uint16_t product = kUpdateModeProduct);
    ~FwupdOnFakeMouse();

    FakeUsbBus& Bus() { return bus_; }
    int Mouse() const { return mouse_; }
    qvsim::FirmwareModel& Model() { return model_; }
    // A folder that is removed with the case.
    const std::string& Folder() const { return folder_; }
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;

    // fwupdtool with these arguments, limited to this plugin.
    FwupdRun Tool(const std::vector<std::string>& arguments);
    static std::vector<std::string> ToolCommand(const std::vector<std::string>& arguments);

    // fwupd's daemon on a D-Bus socket of its own (no system bus), taking
    // unsigned archives unless told otherwise; its log goes to DaemonLog().
    // The destructor stops it.
    bool StartDaemon(bool onlySigned = false);
    void StopDaemon();
    // fwupdmgr with these arguments, talking to that daemon.
    FwupdRun Client(const std::vector<std::string>& arguments);
    std::string DaemonLog() const;
    int DaemonPid() const { return daemon_; }
    // Any program, in the environment of fwupd's programs.
    FwupdRun Run(std::vector<std::string> command);

    // Calls `act` on a thread of its own once the mouse has taken `writes`
    // OUT transfers: a stop in the middle of a run. The destructor waits
    // for it.
    void OnWrites(size_t writes, std::function<void()> act);

private:
    char** Environment() const;
    void StopSystemBus();
    std::string Socket() const;

    qvsim::FirmwareModel model_;
    FakeUsbBus bus_;
    int mouse_ = -1;
    std::string folder_;
    int daemon_ = 0;     // pids
    int systemBus_ = 0;
    std::thread watcher_;
    std::atomic<bool> ending_{false};
};

// The sample image of this version, of `size` bytes.
std::vector<uint8_t> ImageOfVersion(const std::string& version, size_t size = 20000);
