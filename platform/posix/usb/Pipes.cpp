// Pipes on libusb: CreateFileW opens the device once and claims interface 0;
// pipe NN is the NN-th endpoint of its first alternate setting. Every
// transfer, blocking or overlapped, is an asynchronous libusb transfer (a
// read's on a buffer of its own); waits run libusb's event handling on the
// waiting thread.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/posix/usb/Usb.h"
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

void FreeRecord(InFlight* record)
{
    libusb_free_transfer(record->transfer);
    delete record;
}

// Under the mutex: the record is over for libusb (it called back, never
// started, or was dropped with its handle); true when no cancellation holds
// it either, and it is to be freed.
bool End(InFlight* record)
{
    record->ended = true;
    return record->pins == 0;
}

// Under the mutex: one user of the device fewer. Its key when none is left,
// for CloseIfUnused once the mutex is released.
libusb_device* Unuse(OpenDevice* device)
{
    return --device->users == 0 ? device->key : nullptr;
}

// libusb_close removes what is still in flight on the handle without a
// callback; libusb then no longer owns those transfers, and they are freed.
void FreeDropped(const OpenDevice& device)
{
    State& s = S();
    std::vector<InFlight*> dropped;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (auto it = s.abandoned.begin(); it != s.abandoned.end();) {
            if ((*it)->device != &device) {
                ++it;
                continue;
            }
            if (End(*it)) {
                dropped.push_back(*it);
            }
            it = s.abandoned.erase(it);
        }
    }
    for (InFlight* record : dropped) {
        FreeRecord(record);
    }
}

// Closes the device of the key if it still has no users: an open may have
// taken it up again since its last user left.
void CloseIfUnused(libusb_device* key)
{
    if (!key) {
        return;
    }
    State& s = S();
    std::lock_guard<std::mutex> lifecycle(s.lifecycle);
    std::unique_ptr<OpenDevice> device;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto found = s.devices.find(key);
        if (found == s.devices.end() || found->second->users != 0) {
            return;
        }
        device = std::move(found->second);
        s.devices.erase(found);
    }
    CloseDevice(*device);
}

// Under the mutex: the caller's record ends as the system ends it, and its
// event is signalled.
void Complete(const InFlight& record, ULONG_PTR status, DWORD count)
{
    record.overlapped->InternalHigh = count;
    record.overlapped->Internal = status;
    if (Object* event = Find(record.event, Kind::Event)) {
        event->signalled = 1;
    }
}

// Under the mutex: the transfer is still out, and its caller goes on
// without it. Its record completes now, with `status` and nothing moved; the
// transfer no longer touches the record, the event or the buffer.
void GiveUp(std::list<InFlight*>::iterator it, ULONG_PTR status)
{
    State& s = S();
    InFlight& record = **it;
    Complete(record, status, 0);
    record.overlapped = nullptr;
    record.event = nullptr;
    record.readInto = nullptr;
    s.abandoned.splice(s.abandoned.end(), s.inFlight, it);
}

void LIBUSB_CALL TransferDone(libusb_transfer* transfer)
{
    auto* record = static_cast<InFlight*>(transfer->user_data);
    State& s = S();
    bool free = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (record->overlapped) {
            if (record->readInto && transfer->actual_length > 0) {
                std::memcpy(record->readInto, record->bytes.get(), static_cast<size_t>(transfer->actual_length));
            }
            Complete(*record, StatusFromTransfer(transfer->status), static_cast<DWORD>(transfer->actual_length));
            s.inFlight.remove(record);
        } else {
            s.abandoned.remove(record);  // its caller's record is no longer its own
        }
        free = End(record);
    }
    if (free) {
        FreeRecord(record);
    }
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

// Cancels the transfers of the pipe (of every pipe: null), all or only those
// the calling thread started. libusb_cancel_transfer runs outside the mutex,
// so each record is pinned meanwhile, and its device with it: neither its
// callback nor a close can free what it is given.
void CancelTransfers(HANDLE pipe, bool thisThreadOnly)
{
    State& s = S();
    const std::thread::id self = std::this_thread::get_id();
    std::vector<InFlight*> pinned;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (InFlight* record : s.inFlight) {
            if ((!pipe || record->pipe == pipe) && (!thisThreadOnly || record->thread == self)) {
                ++record->pins;
                ++record->device->users;
                pinned.push_back(record);
            }
        }
    }
    for (InFlight* record : pinned) {
        libusb_cancel_transfer(record->transfer);
    }
    std::vector<InFlight*> freed;
    std::vector<libusb_device*> unused;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (InFlight* record : pinned) {
            if (libusb_device* key = Unuse(record->device)) {
                unused.push_back(key);
            }
            if (--record->pins == 0 && record->ended) {
                freed.push_back(record);
            }
        }
    }
    for (InFlight* record : freed) {
        FreeRecord(record);
    }
    for (libusb_device* key : unused) {
        CloseIfUnused(key);
    }
}

// Under the mutex: a pipe on the device.
HANDLE AddPipe(OpenDevice& device, uint8_t endpoint, DWORD flags)
{
    auto object = std::make_unique<Object>();
    object->kind = Kind::Pipe;
    object->device = &device;
    object->endpoint = endpoint;
    object->in = (endpoint & LIBUSB_ENDPOINT_IN) != 0;
    object->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
    ++device.users;
    return NewHandle(std::move(object));
}

// A pipe on the device, which its first pipe opens and claims. Under the
// lifecycle lock, so that no close of the same device runs in between.
HANDLE OpenOn(libusb_device* device, uint8_t endpoint, DWORD flags, DWORD* error)
{
    State& s = S();
    std::lock_guard<std::mutex> lifecycle(s.lifecycle);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto found = s.devices.find(device);
        if (found != s.devices.end()) {
            return AddPipe(*found->second, endpoint, flags);
        }
    }
    libusb_device_handle* usb = nullptr;
    int result = libusb_open(device, &usb);
    if (result == 0) {
        libusb_set_auto_detach_kernel_driver(usb, 1);  // a driver holding it lets go
        result = libusb_claim_interface(usb, 0);
        if (result != 0) {
            libusb_close(usb);
        }
    }
    if (result != 0) {
        *error = ErrorFromLibusb(result);
        return INVALID_HANDLE_VALUE;
    }
    auto added = std::make_unique<OpenDevice>();
    added->key = device;
    added->handle = usb;
    OpenDevice& open = *added;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.devices[device] = std::move(added);
    return AddPipe(open, endpoint, flags);
}

// Starts a transfer on the record (an overlapped one's, or a blocking call's
// own); libusb ends it after timeoutMs, unless 0. Its record is in the list
// before it is submitted: another thread's event handling may complete it
// before libusb_submit_transfer returns, and from then on it is not ours to
// touch. The event is reset first, and put back as it was when the start
// fails.
BOOL StartTransfer(HANDLE pipe, OpenDevice& device, uint8_t endpoint, unsigned char* bytes, int size,
                   LPOVERLAPPED overlapped, unsigned timeoutMs)
{
    const bool read = (endpoint & LIBUSB_ENDPOINT_IN) != 0;
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    // Zeroed: an emulated usbfs reads a read's buffer as it takes the request.
    std::unique_ptr<unsigned char[]> own(read ? new (std::nothrow) unsigned char[std::max(size, 1)]() : nullptr);
    if (!transfer || (read && !own)) {
        libusb_free_transfer(transfer);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    auto* record = new InFlight{transfer, pipe, &device, overlapped, overlapped->hEvent,
                                std::this_thread::get_id(), std::move(own), read ? bytes : nullptr};
    libusb_fill_bulk_transfer(transfer, device.handle, endpoint, read ? record->bytes.get() : bytes, size,
                              TransferDone, record, timeoutMs);
    State& s = S();
    int before = -1;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (Object* event = Find(overlapped->hEvent, Kind::Event)) {
            before = event->signalled;
            event->signalled = 0;
        }
        s.inFlight.push_back(record);
    }
    const int result = libusb_submit_transfer(transfer);
    if (result == 0) {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    bool free = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.inFlight.remove(record);
        s.abandoned.remove(record);  // a close may have given up on it meanwhile
        if (Object* event = Find(overlapped->hEvent, Kind::Event); event && before >= 0) {
            event->signalled = before;
        }
        free = End(record);
    }
    if (free) {
        FreeRecord(record);
    }
    SetLastError(ErrorFromLibusb(result));
    return FALSE;
}

// One synchronous transfer, on a record of its own. libusb ends it after the
// pipe timeout, as the bulk driver does: without that a silent mouse would
// hold the caller until it is unplugged. A device that never hands the
// cancelled transfer back gets the cancel wait after that, as a close gives
// it, and the transfer is then given up on.
BOOL BlockingTransfer(HANDLE pipe, OpenDevice& device, uint8_t endpoint, unsigned char* bytes, int size,
                      LPDWORD count)
{
    State& s = S();
    const unsigned timeoutMs = s.pipeTimeoutMs;
    OVERLAPPED own = {};
    own.Internal = kStatusPending;
    if (!StartTransfer(pipe, device, endpoint, bytes, size, &own, timeoutMs) && GetLastError() != ERROR_IO_PENDING) {
        return FALSE;
    }
    const auto ended = [&own] { return own.Internal != kStatusPending; };
    const uint64_t bound = (uint64_t{timeoutMs} + s.cancelWaitMs) * 1000;
    if (!HandleEventsUntil(ended, timeoutMs ? NowMicroseconds() + bound : kNoDeadline)) {
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto record = std::find_if(s.inFlight.begin(), s.inFlight.end(),
                                         [&own](const InFlight* r) { return r->overlapped == &own; });
        if (!ended() && record != s.inFlight.end()) {
            GiveUp(record, qvposix::StatusFromError(ERROR_SEM_TIMEOUT));
        }
    }
    if (count) {
        *count = static_cast<DWORD>(own.InternalHigh);
    }
    if (qvposix::IsErrorStatus(own.Internal)) {
        SetLastError(qvposix::ErrorFromStatus(own.Internal));
        return FALSE;
    }
    return TRUE;
}

}  // namespace

void CloseDevice(OpenDevice& device)
{
    libusb_release_interface(device.handle, 0);
    libusb_close(device.handle);
    FreeDropped(device);
}

void CancelAndWait(HANDLE pipe)
{
    CancelTransfers(pipe, false);
    State& s = S();
    const auto outstanding = [pipe](const InFlight* record) { return !pipe || record->pipe == pipe; };
    HandleEventsUntil([&s, &outstanding] { return std::none_of(s.inFlight.begin(), s.inFlight.end(), outstanding); },
                      NowMicroseconds() + s.cancelWaitMs * 1000ull);
    // Their callbacks may still come, or libusb drops them when the device is
    // closed; either way the caller's OVERLAPPED, event and buffer are its
    // own again.
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.inFlight.begin(); it != s.inFlight.end();) {
        const auto next = std::next(it);
        if (outstanding(*it)) {
            GiveUp(it, kStatusCancelled);
        }
        it = next;
    }
}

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
    DWORD error = ERROR_FILE_NOT_FOUND;
    HANDLE handle = INVALID_HANDLE_VALUE;
    const uint8_t endpoint = device ? FindEndpoint(device, pipe) : 0;
    if (endpoint) {
        handle = OpenOn(device, endpoint, flags, &error);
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
    bool pipe = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        pipe = Find(handle, Kind::Pipe) != nullptr;
    }
    // Nothing of the pipe may outlive it: its transfers end first, or are
    // given up on.
    if (pipe) {
        CancelAndWait(handle);
    }
    libusb_device* unused = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (Object* object = Find(handle, Kind::Pipe)) {
            unused = Unuse(object->device);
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
    }
    CloseIfUnused(unused);
    return TRUE;
}

// The record's event is reset as the transfer is submitted (StartTransfer),
// and a device that is gone fails it there.
bool qvusb::BeginTransfer(HANDLE pipeHandle, LPOVERLAPPED, qvposix::BusPipe* found)
{
    std::lock_guard<std::mutex> lock(S().mutex);
    const Object* pipe = Find(pipeHandle, Kind::Pipe);
    if (!pipe) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    found->in = pipe->in;
    found->overlapped = pipe->overlapped;
    return true;
}

// The direction is the endpoint's.
BOOL qvusb::Transfer(HANDLE pipeHandle, bool, LPVOID buffer, DWORD length, LPDWORD count, LPOVERLAPPED overlapped)
{
    State& s = S();
    OpenDevice* device = nullptr;
    uint8_t endpoint = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Closed by another thread since the checks of the call.
        const Object* pipe = Find(pipeHandle, Kind::Pipe);
        if (!pipe) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        device = pipe->device;
        endpoint = pipe->endpoint;
        ++device->users;  // its handle stays open while this call uses it
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    const int size = static_cast<int>(std::min<DWORD>(length, INT32_MAX));
    const BOOL done = overlapped ? StartTransfer(pipeHandle, *device, endpoint, bytes, size, overlapped, 0)
                                 : BlockingTransfer(pipeHandle, *device, endpoint, bytes, size, count);
    libusb_device* unused = nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        unused = Unuse(device);
    }
    CloseIfUnused(unused);
    return done;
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

// The pipe is not looked at, as the system does not when the record has an
// event: a record that a close completed is reported after the close.
BOOL qvusb::OverlappedResult(HANDLE, LPOVERLAPPED overlapped, LPDWORD count, BOOL wait)
{
    State& s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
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
    return qvposix::ReportRecord(*overlapped, count);
}

// Only the transfers this thread started, as the system's CancelIo; each
// ends through its callback, with the bytes it had moved.
BOOL qvusb::Cancel(HANDLE pipeHandle)
{
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        if (!Find(pipeHandle, Kind::Pipe)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    CancelTransfers(pipeHandle, true);
    return TRUE;
}

void qvusb::SetPipeTimeoutMs(unsigned milliseconds)
{
    S().pipeTimeoutMs = milliseconds;
}

void qvusb::SetCancelWaitMs(unsigned milliseconds)
{
    S().cancelWaitMs = milliseconds;
}
