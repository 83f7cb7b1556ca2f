#include "tests/usb/FakeUsbBus.h"

#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <sys/stat.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/posix/usb/Usb.h"

namespace {

uint64_t Now()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

std::string Hex(const std::vector<uint8_t>& bytes, bool upper = false)
{
    std::string text;
    char pair[3];
    for (uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, upper ? "%02X" : "%02x", byte);
        text += pair;
    }
    return text;
}

void Put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// The device descriptor and its one configuration, as sysfs shows them in
// "descriptors". One wrong byte and libusb drops the device silently.
std::vector<uint8_t> Descriptors(uint16_t vendor, uint16_t product, uint8_t deviceClass,
                                 uint8_t interfaceClass, const std::vector<FakeEndpoint>& endpoints)
{
    std::vector<uint8_t> out = {18, 1};
    Put16(out, 0x0200);
    out.insert(out.end(), {deviceClass, 0, 0, 64});
    Put16(out, vendor);
    Put16(out, product);
    Put16(out, 0x0100);
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), {9, 2});
    Put16(out, static_cast<uint16_t>(9 + 9 + 7 * endpoints.size()));
    out.insert(out.end(), {1, 1, 0, 0x80, 50});
    out.insert(out.end(), {9, 4, 0, 0, static_cast<uint8_t>(endpoints.size()), interfaceClass, 0, 0, 0});
    for (const FakeEndpoint& endpoint : endpoints) {
        out.insert(out.end(), {7, 5, endpoint.address, endpoint.attributes});
        Put16(out, 64);
        out.push_back(endpoint.attributes == 3 ? 10 : 0);
    }
    return out;
}

std::string Number3(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%03d", value);
    return text;
}

std::string SysfsRecord(const std::string& syspath, int bus, int devnum, const std::vector<uint8_t>& descriptors)
{
    const std::string node = "bus/usb/" + Number3(bus) + "/" + Number3(devnum);
    // The node holds the descriptors too, as usbfs reads them to a program
    // handed an open node (libusb_wrap_sys_device); umockdev takes upper-case hex.
    return "P: " + syspath + "\n" + "N: " + node + "=" + Hex(descriptors, true) + "\n" +
           "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n" +
           "E: BUSNUM=" + Number3(bus) + "\nE: DEVNUM=" + Number3(devnum) + "\n" +
           "E: DEVNAME=/dev/" + node + "\n" +
           "A: busnum=" + std::to_string(bus) + "\\n\n" + "A: devnum=" + std::to_string(devnum) + "\\n\n" +
           "A: bConfigurationValue=1\\n\nA: speed=480\\n\n" + "H: descriptors=" + Hex(descriptors) + "\n";
}

}  // namespace

struct FakeUsbBus::Urb {
    UMockdevIoctlData* data;  // our reference to the client's URB, copied in
    UMockdevIoctlClient* client = nullptr;  // the open node it came through, compared only

    usbdevfs_urb* Fields() const { return reinterpret_cast<usbdevfs_urb*>(data->data); }
};

struct FakeUsbBus::Delivery {
    qvsim::Bytes bytes;
    uint64_t due = 0;
    size_t offset = 0;
    bool endsTransfer = true;
    bool oversized = false;
};

struct FakeUsbBus::Device {
    FakeDeviceSpec spec;
    std::string syspath;
    std::string node;  // /dev/bus/usb/BBB/DDD
    int devnum = 0;
    qvsim::FirmwareModel* model = nullptr;
    std::deque<Urb> reads;       // IN transfers waiting for data
    std::deque<Urb> heldWrites;  // OUT transfers the device does not take
    std::deque<Urb> kept;        // cancelled, never handed back
    std::deque<Urb> done;        // completed, to be reaped in order
    std::deque<Delivery> sending;
    std::vector<qvsim::Bytes> writes;
    unsigned readsSubmitted = 0;
    unsigned outTransfers = 0;
    int vanishAt = -1;
    int silentFrom = -1;
    bool stallOut = false;
    bool takeNoData = false;
    bool keepCancelled = false;
    bool held = false;
    bool gone = false;
    bool removed = false;
    bool claimed = false;
    bool detached = false;
};

FakeUsbBus::FakeUsbBus()
{
    testbed_ = umockdev_testbed_new();
    if (!testbed_) {
        throw std::runtime_error("no umockdev test bed");
    }
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect_after(handler_, "handle-ioctl", G_CALLBACK(&FakeUsbBus::HandleIoctl), this);
    g_signal_connect(handler_, "client-connected", G_CALLBACK(&FakeUsbBus::ClientConnected), this);
}

FakeUsbBus::~FakeUsbBus()
{
    qvusb::Shutdown();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (UMockdevIoctlClient* client : clients_) {
            g_object_weak_unref(G_OBJECT(client), &FakeUsbBus::ClientDestroyed, this);
        }
    }
    g_clear_object(&handler_);
    g_clear_object(&testbed_);
    for (auto& device : devices_) {
        for (std::deque<Urb>* queue : {&device->reads, &device->heldWrites, &device->kept, &device->done}) {
            for (Urb& urb : *queue) {
                g_object_unref(urb.data);
            }
        }
    }
}

void FakeUsbBus::AddRootHub(int bus)
{
    if (std::find(hubs_.begin(), hubs_.end(), bus) != hubs_.end()) {
        return;
    }
    hubs_.push_back(bus);
    const std::string record = SysfsRecord("/devices/usb" + std::to_string(bus), bus, 1,
                                           Descriptors(0x1d6b, 0x0002, 9, 9, {{0x81, 3}}));
    umockdev_testbed_add_from_string(testbed_, record.c_str(), nullptr);
}

int FakeUsbBus::Add(const FakeDeviceSpec& spec, qvsim::FirmwareModel* model)
{
    AddRootHub(spec.bus);
    auto device = std::make_unique<Device>();
    device->spec = spec;
    device->model = model;
    int devnum = 2;
    for (const auto& other : devices_) {
        devnum += other->spec.bus == spec.bus;
    }
    device->syspath = "/devices/usb" + std::to_string(spec.bus) + "/" + std::to_string(spec.bus) + "-" +
                      std::to_string(spec.port);
    device->node = "/dev/bus/usb/" + Number3(spec.bus) + "/" + Number3(devnum);
    device->devnum = devnum;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        devices_.push_back(std::move(device));
    }
    Device& added = *devices_.back();
    // The handler first, so that the node answers as soon as it is announced.
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, added.node.c_str(), handler_, &error)) {
        const std::string message = error ? error->message : "attach_ioctl failed";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    const std::string record = SysfsRecord(added.syspath, spec.bus, devnum,
                                           Descriptors(spec.vendor, spec.product, 0, 0xff, spec.endpoints));
    if (!umockdev_testbed_add_from_string(testbed_, record.c_str(), &error)) {
        const std::string message = error ? error->message : "add_from_string failed";
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    return static_cast<int>(devices_.size() - 1);
}

void FakeUsbBus::Send(int device, const qvsim::Bytes& bytes, bool endsTransfer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[device]->sending.push_back(Delivery{bytes, Now(), 0, endsTransfer});
    Pump(*devices_[device]);
}

void FakeUsbBus::SendOversizedPacket(int device, const qvsim::Bytes& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[device]->sending.push_back(Delivery{bytes, Now(), 0, true, true});
    Pump(*devices_[device]);
}

void FakeUsbBus::StallOut(int device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[device]->stallOut = true;
}

void FakeUsbBus::TakeNoData(int device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[device]->takeNoData = true;
}

void FakeUsbBus::KeepCancelledTransfers(int device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[device]->keepCancelled = true;
}

void FakeUsbBus::ReturnKeptTransfers(int device, const qvsim::Bytes& late)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Device& holder = *devices_[device];
    for (Urb& urb : holder.kept) {
        usbdevfs_urb* fields = urb.Fields();
        const size_t n = std::min(late.size(), static_cast<size_t>(fields->buffer_length - fields->actual_length));
        if ((fields->endpoint & 0x80) && n > 0) {
            std::memcpy(static_cast<uint8_t*>(fields->buffer) + fields->actual_length, late.data(), n);
            fields->actual_length += static_cast<int>(n);
        }
        fields->status = -ENOENT;
        holder.done.push_back(urb);
    }
    holder.kept.clear();
}

void FakeUsbBus::HoldInterface(int device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[device]->held = true;
}

void FakeUsbBus::DenyAccess(int device)
{
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    const std::string path = std::string(root) + devices_[device]->node;
    g_free(root);
    ::chmod(path.c_str(), 0);
}

void FakeUsbBus::VanishAtWrite(int device, unsigned transfer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[device]->vanishAt = static_cast<int>(transfer);
}

void FakeUsbBus::AnswerNothingFrom(int device, unsigned transfer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    devices_[device]->silentFrom = static_cast<int>(transfer);
}

void FakeUsbBus::Unplug(int device)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Vanish(*devices_[device]);
    }
    RemoveFromSysfs(device);
}

void FakeUsbBus::RemoveFromSysfs(int device)
{
    Device& gone = *devices_[device];
    if (gone.removed) {
        return;
    }
    gone.removed = true;
    // This umockdev sends no "remove" event of its own.
    umockdev_testbed_uevent(testbed_, ("/sys" + gone.syspath).c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, ("/sys" + gone.syspath).c_str());
}

std::vector<std::pair<std::string, std::string>> FakeUsbBus::UdevRecords()
{
    // libudev names the record of a device without a device number by its
    // subsystem and sysfs name.
    auto record = [](const std::string& name, uint16_t vendor, uint16_t product) {
        char text[64];
        std::snprintf(text, sizeof text, "E:ID_VENDOR_ID=%04x\nE:ID_MODEL_ID=%04x\nE:ID_BUS=usb\n", vendor, product);
        return std::pair<std::string, std::string>("+usb:" + name, text);
    };
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::pair<std::string, std::string>> records;
    for (int bus : hubs_) {
        records.push_back(record("usb" + std::to_string(bus), 0x1d6b, 0x0002));
    }
    for (const auto& device : devices_) {
        records.push_back(record(device->syspath.substr(device->syspath.rfind('/') + 1), device->spec.vendor,
                                 device->spec.product));
    }
    return records;
}

std::vector<qvsim::Bytes> FakeUsbBus::Writes(int device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_[device]->writes;
}

unsigned FakeUsbBus::ReadsSubmitted(int device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_[device]->readsSubmitted;
}

unsigned FakeUsbBus::BytesTakenByReads(int device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    unsigned total = 0;
    for (const Urb& urb : devices_[device]->reads) {
        total += static_cast<unsigned>(urb.Fields()->actual_length);
    }
    return total;
}

unsigned FakeUsbBus::TransfersNotReaped(int device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Device& queued = *devices_[device];
    return static_cast<unsigned>(queued.reads.size() + queued.heldWrites.size() + queued.kept.size() +
                                 queued.done.size());
}

bool FakeUsbBus::Claimed(int device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_[device]->claimed;
}

bool FakeUsbBus::DriverDetached(int device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return devices_[device]->detached;
}

// The transfers in flight come back as shut down, as the kernel hands them
// back when the device is gone; nothing else will end them, since the fake
// node can never report an error to poll.
void FakeUsbBus::Vanish(Device& device)
{
    device.gone = true;
    for (std::deque<Urb>* queue : {&device.reads, &device.heldWrites, &device.kept}) {
        for (Urb& urb : *queue) {
            urb.Fields()->status = -ESHUTDOWN;
            device.done.push_back(urb);
        }
        queue->clear();
    }
}

// A node's file is closed once its client is no longer connected: what it
// still had in flight goes, as the kernel kills it, and is never reaped. A
// client whose process was killed is only destroyed, with no notification
// (umockdev 0.17): its transfers go then too, but for those kept as by a
// hanging controller, which stay for ReturnKeptTransfers or the bus's end.
void FakeUsbBus::ClientConnected(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self)
{
    g_signal_connect(client, "notify::connected", G_CALLBACK(&FakeUsbBus::ClientNotified), self);
    auto* bus = static_cast<FakeUsbBus*>(self);
    {
        std::lock_guard<std::mutex> lock(bus->mutex_);
        bus->clients_.push_back(client);
    }
    g_object_weak_ref(G_OBJECT(client), &FakeUsbBus::ClientDestroyed, self);
}

void FakeUsbBus::ClientDestroyed(void* self, _GObject* gone)
{
    auto* bus = static_cast<FakeUsbBus*>(self);
    auto* client = reinterpret_cast<UMockdevIoctlClient*>(gone);
    bus->DropTransfersOf(client, false);
    std::lock_guard<std::mutex> lock(bus->mutex_);
    bus->clients_.erase(std::remove(bus->clients_.begin(), bus->clients_.end(), client), bus->clients_.end());
}

void FakeUsbBus::ClientNotified(_UMockdevIoctlClient* client, void*, void* self)
{
    if (!umockdev_ioctl_client_get_connected(client)) {
        static_cast<FakeUsbBus*>(self)->DropTransfersOf(client, true);
    }
}

void FakeUsbBus::DropTransfersOf(UMockdevIoctlClient* client, bool kept)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& device : devices_) {
        for (std::deque<Urb>* queue : {&device->reads, &device->heldWrites, &device->done, &device->kept}) {
            if (queue == &device->kept && !kept) {
                continue;
            }
            const auto gone = std::remove_if(queue->begin(), queue->end(), [client](const Urb& urb) {
                if (urb.client != client) {
                    return false;
                }
                g_object_unref(urb.data);
                return true;
            });
            queue->erase(gone, queue->end());
        }
    }
}

// Moves the bytes that are due into the reads waiting for them. A read takes
// from one delivery only, so that pieces stay pieces.
void FakeUsbBus::Pump(Device& device)
{
    const uint64_t now = Now();
    while (!device.reads.empty() && !device.sending.empty() && device.sending.front().due <= now) {
        Delivery& next = device.sending.front();
        usbdevfs_urb* urb = device.reads.front().Fields();
        const size_t room = static_cast<size_t>(urb->buffer_length - urb->actual_length);
        const size_t n = std::min(room, next.bytes.size() - next.offset);
        // Into the local copy of the client's buffer, written back to the
        // client with the URB when it is reaped.
        std::memcpy(static_cast<uint8_t*>(urb->buffer) + urb->actual_length, next.bytes.data() + next.offset, n);
        urb->actual_length += static_cast<int>(n);
        next.offset += n;
        const bool babble = next.oversized && next.offset < next.bytes.size();
        const bool delivered = next.offset == next.bytes.size() || babble;  // the rest is lost
        const bool ends = (delivered && next.endsTransfer) || urb->actual_length == urb->buffer_length;
        if (delivered) {
            device.sending.pop_front();
        }
        if (ends) {
            urb->status = babble ? -EOVERFLOW : 0;
            device.done.push_back(device.reads.front());
            device.reads.pop_front();
        }
    }
}

FakeUsbBus::Device* FakeUsbBus::DeviceOfNode(const std::string& node)
{
    for (auto& device : devices_) {
        if (node.size() >= device->node.size() &&
            node.compare(node.size() - device->node.size(), device->node.size(), device->node) == 0) {
            return device.get();
        }
    }
    return nullptr;
}

int FakeUsbBus::HandleIoctl(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* self)
{
    return static_cast<FakeUsbBus*>(self)->Handle(client) ? TRUE : FALSE;
}

bool FakeUsbBus::Handle(UMockdevIoctlClient* client)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Device* device = DeviceOfNode(umockdev_ioctl_client_get_devnode(client));
    if (!device) {
        return false;
    }
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);

    if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) {
        Pump(*device);
        if (device->done.empty()) {
            umockdev_ioctl_client_complete(client, -1, device->gone ? ENODEV : EAGAIN);
            return true;
        }
        Urb urb = device->done.front();
        device->done.pop_front();
        UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(argument, 0, sizeof(void*), nullptr);
        umockdev_ioctl_data_set_ptr(pointer, 0, urb.data);
        umockdev_ioctl_client_complete(client, 0, 0);
        g_object_unref(pointer);
        g_object_unref(urb.data);
        return true;
    }
    if (request == USBDEVFS_DISCARDURB) {
        const unsigned long address = *reinterpret_cast<unsigned long*>(argument->data);
        for (std::deque<Urb>* queue : {&device->reads, &device->heldWrites}) {
            for (auto it = queue->begin(); it != queue->end(); ++it) {
                if (it->data->client_addr == address) {
                    it->Fields()->status = -ENOENT;  // keeps the bytes it had taken
                    (device->keepCancelled ? device->kept : device->done).push_back(*it);
                    queue->erase(it);
                    umockdev_ioctl_client_complete(client, 0, 0);
                    return true;
                }
            }
        }
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return true;
    }
    if (device->gone) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(argument, 0, sizeof(uint32_t), nullptr);
        *reinterpret_cast<uint32_t*>(caps->data) = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                                   USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
        umockdev_ioctl_client_complete(client, 0, 0);
        g_object_unref(caps);
        return true;
    }
    case USBDEVFS_DISCONNECT_CLAIM:
    case USBDEVFS_CLAIMINTERFACE:
        if (device->held) {
            umockdev_ioctl_client_complete(client, -1, EBUSY);
            return true;
        }
        device->detached = device->detached || request == USBDEVFS_DISCONNECT_CLAIM;
        device->claimed = true;
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_RELEASEINTERFACE:
        device->claimed = false;
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    // What libusb asks of a node it is handed open (libusb_wrap_sys_device),
    // as fwupd opens its devices.
    case USBDEVFS_CONNECTINFO: {
        UMockdevIoctlData* info = umockdev_ioctl_data_resolve(argument, 0, sizeof(usbdevfs_connectinfo), nullptr);
        reinterpret_cast<usbdevfs_connectinfo*>(info->data)->devnum = static_cast<unsigned>(device->devnum);
        reinterpret_cast<usbdevfs_connectinfo*>(info->data)->slow = 0;
        umockdev_ioctl_client_complete(client, 0, 0);
        g_object_unref(info);
        return true;
    }
    case USBDEVFS_GETDRIVER:
        umockdev_ioctl_client_complete(client, -1, ENODATA);
        return true;
    case USBDEVFS_IOCTL:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESET:
    case USBDEVFS_RESETEP:
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    case USBDEVFS_SUBMITURB:
        break;
    default:
        return false;
    }

    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(argument, 0, sizeof(usbdevfs_urb), nullptr);
    usbdevfs_urb* urb = reinterpret_cast<usbdevfs_urb*>(data->data);
    if (urb->type != USBDEVFS_URB_TYPE_BULK) {
        g_object_unref(data);
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return true;
    }
    urb->actual_length = 0;
    urb->status = 0;
    if (urb->endpoint & 0x80) {
        // The buffer as a local copy, which the reap writes back to the
        // client, in this process or in another.
        UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
            data, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(urb->buffer_length), nullptr);
        if (buffer) {
            g_object_unref(buffer);
        }
        ++device->readsSubmitted;
        device->reads.push_back(Urb{data, client});
        umockdev_ioctl_client_complete(client, 0, 0);
        Pump(*device);
        return true;
    }
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
        data, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(urb->buffer_length), nullptr);
    const qvsim::Bytes bytes(buffer->data, buffer->data + urb->buffer_length);
    g_object_unref(buffer);
    const unsigned index = device->outTransfers++;
    if (device->vanishAt == static_cast<int>(index)) {
        // Taken in, and then the device is gone with it.
        device->reads.push_back(Urb{data, client});
        Vanish(*device);
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    if (device->takeNoData) {
        device->heldWrites.push_back(Urb{data, client});
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    if (device->stallOut) {
        urb->status = -EPIPE;
    } else {
        urb->actual_length = urb->buffer_length;
        device->writes.push_back(bytes);
        if (device->model) {
            const uint64_t now = Now();
            const bool silent = device->silentFrom >= 0 && index >= static_cast<unsigned>(device->silentFrom);
            for (qvsim::Reply& reply : device->model->Receive(bytes.data(), bytes.size())) {
                if (!silent) {
                    device->sending.push_back(Delivery{std::move(reply.bytes), now + reply.afterMs * 1000, 0, true});
                }
            }
        }
    }
    device->done.push_back(Urb{data, client});
    umockdev_ioctl_client_complete(client, 0, 0);
    return true;
}
