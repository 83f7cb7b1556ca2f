// Pipes on libusb: CreateFileW opens the device once and claims interface 0;
// pipe NN is the NN-th endpoint of its first alternate setting. Overlapped
// transfers are libusb transfers on the caller's buffer; waits run libusb's
// event handling on the waiting thread.
#include <algorithm>

#include "platform/posix/usb/UsbCore.h"

namespace qvusb::core {

namespace {

// The bulk driver's pipes of the mouse: 0 takes data in, 1 sends it out.
// Other pipe numbers follow their endpoint's direction.
enum class Direction { In, Out, Either };
Direction ExpectedDirection(unsigned pipe)
{
    return pipe == 0 ? Direction::In : pipe == 1 ? Direction::Out : Direction::Either;
}

// "<device path>\PIPE_0xNN": the device path and NN.
bool ParsePipeName(const std::u16string& name, std::u16string* device, unsigned* pipe)
{
    const size_t slash = name.rfind(u'\\');
    if (slash == std::u16string::npos) {
        return false;
    }
    const std::u16string pipeName = Lower(name.substr(slash + 1));
    if (pipeName.size() != 9 || pipeName.compare(0, 7, u"pipe_0x") != 0) {
        return false;
    }
    unsigned value = 0;
    for (size_t i = 7; i < 9; ++i) {
        const char16_t c = pipeName[i];
        const int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
        if (digit < 0) {
            return false;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    *device = Lower(name.substr(0, slash));
    *pipe = value;
    return true;
}

// The endpoint behind pipe NN, or 0 when there is none of the right kind.
uint8_t FindEndpoint(libusb_device* device, unsigned pipe)
{
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0 &&
        libusb_get_config_descriptor(device, 0, &config) != 0) {
        return 0;
    }
    uint8_t address = 0;
    for (int i = 0; i < config->bNumInterfaces && !address; ++i) {
        const libusb_interface& interface = config->interface[i];
        if (interface.num_altsetting < 1 || interface.altsetting[0].bInterfaceNumber != 0) {
            continue;
        }
        const libusb_interface_descriptor& setting = interface.altsetting[0];
        if (pipe >= setting.bNumEndpoints) {
            break;
        }
        const libusb_endpoint_descriptor& endpoint = setting.endpoint[pipe];
        const bool bulk = (endpoint.bmAttributes & 0x3) == LIBUSB_TRANSFER_TYPE_BULK;
        const bool in = (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN) != 0;
        const Direction expected = ExpectedDirection(pipe);
        if (bulk && (expected == Direction::Either || in == (expected == Direction::In))) {
            address = endpoint.bEndpointAddress;
        }
    }
    libusb_free_config_descriptor(config);
    return address;
}

void CloseDevice(OpenDevice* device)
{
    State& s = S();
    libusb_release_interface(device->handle, 0);
    libusb_device* key = libusb_get_device(device->handle);
    libusb_close(device->handle);
    s.devices.erase(key);
}

void LIBUSB_CALL TransferDone(libusb_transfer* transfer)
{
    auto* record = static_cast<InFlight*>(transfer->user_data);
    State& s = S();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        record->overlapped->InternalHigh = static_cast<ULONG_PTR>(transfer->actual_length);
        record->overlapped->Internal = StatusFromTransfer(transfer->status);
        if (Object* event = Find(record->event, Kind::Event)) {
            event->signalled = 1;
        }
        s.inFlight.remove(record);
    }
    libusb_free_transfer(transfer);
    delete record;
}

bool InFlightFor(LPOVERLAPPED overlapped)
{
    for (const InFlight* record : S().inFlight) {
        if (record->overlapped == overlapped) {
            return true;
        }
    }
    return false;
}

}  // namespace

}  // namespace qvusb::core

using namespace qvusb::core;

HANDLE qvusb::CreateEvent(BOOL manualReset, BOOL initialState)
{
    auto event = std::make_unique<Object>();
    event->kind = Kind::Event;
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    std::lock_guard<std::mutex> lock(S().mutex);
    return NewHandle(std::move(event));
}

HANDLE qvusb::OpenPipe(LPCWSTR name, DWORD flags)
{
    std::u16string devicePath;
    unsigned pipe = 0;
    if (!ParsePipeName(name, &devicePath, &pipe)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<libusb_device*> devices;
    const std::vector<std::u16string> paths = ListInterfaces(&devices);
    libusb_device* device = nullptr;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (Lower(paths[i]) == devicePath) {
            device = devices[i];
        }
    }
    DWORD error = ERROR_SUCCESS;
    HANDLE handle = INVALID_HANDLE_VALUE;
    const uint8_t endpoint = device ? FindEndpoint(device, pipe) : 0;
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!device || !endpoint) {
        error = ERROR_FILE_NOT_FOUND;
    } else {
        OpenDevice* open = nullptr;
        const auto found = s.devices.find(device);
        if (found != s.devices.end()) {
            open = found->second.get();
        } else {
            libusb_device_handle* usb = nullptr;
            int result = libusb_open(device, &usb);
            if (result == 0) {
                libusb_set_auto_detach_kernel_driver(usb, 1);  // a driver holding it lets go
                result = libusb_claim_interface(usb, 0);
                if (result != 0) {
                    libusb_close(usb);
                }
            }
            if (result == 0) {
                auto added = std::make_unique<OpenDevice>();
                added->handle = usb;
                open = added.get();
                s.devices[device] = std::move(added);
            } else {
                error = ErrorFromLibusb(result);
            }
        }
        if (open) {
            auto object = std::make_unique<Object>();
            object->kind = Kind::Pipe;
            object->device = open;
            object->endpoint = endpoint;
            object->in = (endpoint & LIBUSB_ENDPOINT_IN) != 0;
            object->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
            ++open->users;
            handle = NewHandle(std::move(object));
        }
    }
    for (libusb_device* listed : devices) {
        libusb_unref_device(listed);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        SetLastError(error);
    }
    return handle;
}

BOOL qvusb::Close(HANDLE handle)
{
    State& s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    Object* object = Find(handle, Kind::Pipe);
    if (object) {
        // Nothing of the pipe may outlive it: its transfers end first.
        bool any = false;
        for (InFlight* record : s.inFlight) {
            if (record->pipe == handle) {
                libusb_cancel_transfer(record->transfer);
                any = true;
            }
        }
        if (any) {
            lock.unlock();
            HandleEventsUntil(
                [&s, handle] {
                    return std::none_of(s.inFlight.begin(), s.inFlight.end(),
                                        [handle](const InFlight* r) { return r->pipe == handle; });
                },
                NowMicroseconds() + 2000000);
            lock.lock();
            object = Find(handle, Kind::Pipe);
        }
        if (object && --object->device->users == 0) {
            CloseDevice(object->device);
        }
    }
    for (InFlight* record : s.inFlight) {
        if (record->event == handle) {
            record->event = nullptr;
        }
    }
    if (s.objects.erase(reinterpret_cast<uintptr_t>(handle)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL qvusb::Transfer(HANDLE pipeHandle, bool read, LPVOID buffer, DWORD length, LPDWORD count,
                     LPOVERLAPPED overlapped)
{
    // As the system does: the count is cleared and the record marked pending
    // before the handle is even looked at.
    if (count) {
        *count = 0;
    }
    if (overlapped) {
        overlapped->Internal = kStatusPending;
    }
    State& s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    const Object* pipe = Find(pipeHandle, Kind::Pipe);
    if (!pipe) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (read != pipe->in) {
        SetLastError(1);  // ERROR_INVALID_FUNCTION: a bulk pipe has one direction
        return FALSE;
    }
    if (pipe->overlapped && !overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    libusb_device_handle* usb = pipe->device->handle;
    const uint8_t endpoint = pipe->endpoint;
    auto* bytes = static_cast<unsigned char*>(buffer);
    const int size = static_cast<int>(std::min<DWORD>(length, INT32_MAX));

    if (!pipe->overlapped) {
        lock.unlock();
        int moved = 0;
        const int result = libusb_bulk_transfer(usb, endpoint, bytes, size, &moved, 0);  // no time limit
        if (count) {
            *count = static_cast<DWORD>(moved);
        }
        if (result != 0) {
            SetLastError(ErrorFromLibusb(result));
            return FALSE;
        }
        return TRUE;
    }

    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (!transfer) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    auto* record = new InFlight{transfer, pipeHandle, overlapped, overlapped->hEvent,
                                std::this_thread::get_id()};
    libusb_fill_bulk_transfer(transfer, usb, endpoint, bytes, size, TransferDone, record, 0);
    const int result = libusb_submit_transfer(transfer);
    if (result != 0) {
        libusb_free_transfer(transfer);
        delete record;
        SetLastError(ErrorFromLibusb(result));
        return FALSE;
    }
    // Reset once the transfer is under way (a start that fails leaves the event
    // as it was); its callback cannot run before, as it needs the lock.
    if (Object* event = Find(overlapped->hEvent, Kind::Event)) {
        event->signalled = 0;
    }
    s.inFlight.push_back(record);
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

DWORD qvusb::Wait(HANDLE eventHandle, DWORD milliseconds)
{
    State& s = S();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!Find(eventHandle, Kind::Event)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    const uint64_t deadline =
        milliseconds == INFINITE ? kNoDeadline : NowMicroseconds() + milliseconds * 1000ull;
    bool closed = false;
    const bool signalled = HandleEventsUntil(
        [&] {
            Object* event = Find(eventHandle, Kind::Event);
            closed = !event;
            if (!event || !event->signalled) {
                return closed;
            }
            if (!event->manualReset) {
                event->signalled = 0;
            }
            return true;
        },
        deadline);
    if (closed) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return signalled ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL qvusb::OverlappedResult(HANDLE pipeHandle, LPOVERLAPPED overlapped, LPDWORD count, BOOL wait)
{
    State& s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!Find(pipeHandle, Kind::Pipe)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (overlapped->Internal == kStatusPending && wait && !InFlightFor(overlapped)) {
        // Nothing will complete the record (its start failed). The system
        // would wait on the event: when it is signalled, the record is
        // reported as it stands; otherwise the wait would never end.
        const Object* event = Find(overlapped->hEvent, Kind::Event);
        if (!event || !event->signalled) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    } else if (overlapped->Internal == kStatusPending) {
        lock.unlock();
        if (wait) {
            HandleEventsUntil([overlapped] { return overlapped->Internal != kStatusPending; },
                              kNoDeadline);
        } else {
            // A completion that has happened at the device is still taken in.
            timeval zero{0, 0};
            if (s.context) {
                libusb_handle_events_timeout_completed(s.context, &zero, nullptr);
            }
        }
        lock.lock();
        if (overlapped->Internal == kStatusPending) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
    }
    *count = static_cast<DWORD>(overlapped->InternalHigh);
    if (qvposix::IsErrorStatus(overlapped->Internal)) {
        SetLastError(qvposix::ErrorFromStatus(overlapped->Internal));
        return FALSE;
    }
    return TRUE;
}

// Only the transfers this thread started, as the system's CancelIo; each
// ends through its callback, with the bytes it had moved.
BOOL qvusb::Cancel(HANDLE pipeHandle)
{
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!Find(pipeHandle, Kind::Pipe)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const std::thread::id self = std::this_thread::get_id();
    for (InFlight* record : s.inFlight) {
        if (record->pipe == pipeHandle && record->thread == self) {
            libusb_cancel_transfer(record->transfer);
        }
    }
    return TRUE;
}
