// A fake USB bus for the USB backend's tests: a umockdev test bed with root
// hubs and devices (sysfs attributes, descriptors, device nodes), and a
// handler of the usbfs ioctls that libusb issues on their nodes, run in this
// process. A device may carry a FirmwareModel, which takes every OUT transfer
// and answers on the IN endpoint.
//
// The process must start with umockdev's preload (the test links it in), and
// the bus must exist before the backend first reaches libusb: the test bed
// names its root in the environment, where libusb looks at its start. A
// child started under the preload reaches the bus the same way (tests/fwupd).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/sim/FirmwareModel.h"
#include "quorvel_config.h"

struct _UMockdevTestbed;
struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;
struct _GObject;

struct FakeEndpoint {
    uint8_t address;     // 0x81: IN 1, 0x01: OUT 1
    uint8_t attributes;  // 2: bulk, 3: interrupt
};

// The update-mode ID of this build.
constexpr uint16_t HexId(const char* text)
{
    uint16_t value = 0;
    for (; *text; ++text) {
        value = static_cast<uint16_t>(value * 16 + (*text <= '9' ? *text - '0' : (*text | 0x20) - 'a' + 10));
    }
    return value;
}
constexpr uint16_t kUpdateModeVendor = HexId(QUORVEL_UPDATE_MODE_VID);
constexpr uint16_t kUpdateModeProduct = HexId(QUORVEL_UPDATE_MODE_PID);

struct FakeDeviceSpec {
    int bus = 1;
    int port = 1;
    uint16_t vendor = kUpdateModeVendor;
    uint16_t product = kUpdateModeProduct;
    std::vector<FakeEndpoint> endpoints = {{0x81, 2}, {0x01, 2}};
};

class FakeUsbBus {
public:
    FakeUsbBus();
    // Ends the backend's libusb context first (qvusb::Shutdown), as it must
    // not outlive the test bed.
    ~FakeUsbBus();
    FakeUsbBus(const FakeUsbBus&) = delete;
    FakeUsbBus& operator=(const FakeUsbBus&) = delete;

    // The model, if any, must outlive the bus.
    int Add(const FakeDeviceSpec& spec, qvsim::FirmwareModel* model = nullptr);

    // Bytes the device sends on its IN endpoint. Those that end a transfer
    // complete the read that takes them (a short packet); others are whole
    // packets the read takes while it goes on waiting for more.
    void Send(int device, const qvsim::Bytes& bytes, bool endsTransfer = true);
    // One packet larger than the read waiting for it has room for: the read
    // ends with an overflow, holding what fitted.
    void SendOversizedPacket(int device, const qvsim::Bytes& bytes);
    // Every OUT transfer fails with a stall (the endpoint halts).
    void StallOut(int device);
    // The device takes no OUT data (it answers every packet with NAK): a
    // write stays in flight until it is cancelled.
    void TakeNoData(int device);
    // A cancellation is taken, but the transfer is never handed back, as by
    // a host controller that hangs; closing the node drops it (the kernel
    // kills what a closed file still has in flight).
    void KeepCancelledTransfers(int device);
    // Hands back, as cancelled, what KeepCancelledTransfers kept. The reads
    // among them bring `late` (as much as fits), data the device had sent
    // before the cancellation took hold.
    void ReturnKeptTransfers(int device, const qvsim::Bytes& late = {});
    // Another program holds interface 0: claiming it fails as busy.
    void HoldInterface(int device);
    // The device's node refuses to be opened (no permission).
    void DenyAccess(int device);
    // The device takes the given OUT transfer (0: the first) and every later
    // one, but answers none of them.
    void AnswerNothingFrom(int device, unsigned transfer);
    // The device goes away as the given OUT transfer (0: the first) comes in.
    void VanishAtWrite(int device, unsigned transfer);
    // The device goes away now: transfers in flight come back as shut down,
    // every later request fails with "no device", and udev reports the removal.
    void Unplug(int device);
    // The removal of a device that has vanished, as udev reports it.
    void RemoveFromSysfs(int device);

    // udev's database records of the hubs and devices (name, text), as udev
    // would keep them in /run/udev/data. The test bed makes none: a child
    // that needs them is given them in a /run of its own (tests/fwupd).
    std::vector<std::pair<std::string, std::string>> UdevRecords();

    std::vector<qvsim::Bytes> Writes(int device);
    unsigned ReadsSubmitted(int device);
    unsigned BytesTakenByReads(int device);  // of those in flight now
    unsigned TransfersNotReaped(int device);  // in flight, kept, or done and not yet reaped
    bool Claimed(int device);
    bool DriverDetached(int device);

private:
    struct Urb;
    struct Delivery;
    struct Device;

    static int HandleIoctl(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client, void* self);
    static void ClientConnected(_UMockdevIoctlBase* handler, _UMockdevIoctlClient* client, void* self);
    static void ClientNotified(_UMockdevIoctlClient* client, void* property, void* self);
    static void ClientDestroyed(void* self, _GObject* gone);
    void DropTransfersOf(_UMockdevIoctlClient* client, bool kept);
    bool Handle(_UMockdevIoctlClient* client);
    Device* DeviceOfNode(const std::string& node);
    void Pump(Device& device);
    void Vanish(Device& device);
    void AddRootHub(int bus);

    std::mutex mutex_;
    _UMockdevTestbed* testbed_ = nullptr;
    _UMockdevIoctlBase* handler_ = nullptr;
    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<int> hubs_;
    std::vector<_UMockdevIoctlClient*> clients_;  // alive, each weakly referenced
};
