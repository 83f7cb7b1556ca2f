// The simulated bulk driver: devices with two pipes each, transfers that
// complete on the clock, cancellation, and the device behind the out pipe.
#include <algorithm>
#include <cstring>

#include "platform/posix/sim/SimCore.h"
#include "quorvel_config.h"

namespace qvsim::core {

namespace {

// The index is the pipe number: PipeTransfer lets 0 be read and 1 be written, so the order
// matters.
const std::u16string kPipeNames[2] = {u"PIPE_0x00", u"PIPE_0x01"};

// Splits "<device path>\<pipe name>" into a present device and the pipe.
Device* ParsePipePath(const std::u16string& name, int* pipe)
{
    // The last backslash is the one that counts, because a device path contains backslashes of its
    // own.
    const size_t slash = name.rfind(u'\\');
    if (slash == std::u16string::npos) {
        return nullptr;
    }
    const std::u16string device = name.substr(0, slash);
    const std::u16string pipeName = name.substr(slash + 1);
    *pipe = -1;
    // An unknown pipe name leaves the number at -1 while the device may still be found, so the
    // caller has to check both.
    for (int p = 0; p < 2; ++p) {
        if (EqualsIgnoreCase(pipeName, kPipeNames[p])) {
            *pipe = p;
        }
    }
    for (Device& candidate : S().devices) {
        if (candidate.present && EqualsIgnoreCase(candidate.path, device)) {
            return &candidate;
        }
    }
    return nullptr;
}

// Only the head of the queue is considered, whatever the times behind it: with one item due at 100
// ms and a second at 10 ms, a read ends at 100 with the first, and the second goes to a later
// read.
const Delivery* NextDelivery(const Device& device)
{
    return device.in.empty() ? nullptr : &device.in.front();
}

// When the transfer ends by itself: data or an error arriving, the device
// taking the bytes. kNever when only a cancellation or a timeout can end it.
uint64_t OwnDueTime(const Transfer& transfer)
{
    if (transfer.read) {
        const Delivery* next = NextDelivery(*FindDevice(transfer.device));
        // Data that came before the read is due when the read starts: an item of 20 ms meets a
        // read started at 50 ms at 50. An item held back for a wait or a cancellation gives no
        // time at all.
        return next && !next->afterWait && !next->onCancel ? std::max(next->at, transfer.started)
                                                           : kNever;
    }
    switch (transfer.step.kind) {
    case WriteStep::Accept:
        // Script times are milliseconds and the clock runs in microseconds.
        return transfer.started + transfer.step.afterMs * 1000;
    case WriteStep::Fail:
        return transfer.started;
    case WriteStep::AfterWait:
        // Once released, the write is due in the past, so the next move of the clock completes it,
        // even ahead of a cancellation requested meanwhile.
        return transfer.released ? transfer.started : kNever;
    case WriteStep::Never:
        break;
    }
    return kNever;
}

// Each way for a transfer to end leads here. The entry is only marked and stays in the list until
// the clock sweeps it, so loops over the transfers have to skip those that are done. The record is
// filled before the event is signalled, so that whoever sees the event finds the outcome.
void Finish(Transfer& transfer, ULONG_PTR status, DWORD bytes)
{
    transfer.done = true;
    if (transfer.statusOut) {
        *transfer.statusOut = status;
        *transfer.bytesOut = bytes;
    }
    if (transfer.overlapped) {
        transfer.overlapped->Internal = status;
        transfer.overlapped->InternalHigh = bytes;
        SetEventState(transfer.overlapped->hEvent, true);
    }
}

// Needs an item at the head of the queue. A read takes from one delivery only: 10 bytes read in
// fours come as 4, 4 and 2, and a read of 20 gets 10 without being topped up from the next item.
// An empty delivery ends a read successfully with 0 bytes.
void CompleteRead(Transfer& transfer, Device& device)
{
    Delivery& next = device.in.front();
    // An error ends one read and is then gone; the next read sees what is queued behind it.
    if (next.error) {
        const DWORD error = next.error;
        device.in.pop_front();
        Finish(transfer, StatusFromError(error), 0);
        return;
    }
    const DWORD n =
        static_cast<DWORD>(std::min<size_t>(next.bytes.size() - next.offset, transfer.length));
    // Skipped for zero bytes, since memcpy must not be given a null pointer and an empty vector
    // may have one.
    if (n) {
        std::memcpy(transfer.buffer, next.bytes.data() + next.offset, n);
    }
    next.offset += n;
    if (next.offset == next.bytes.size()) {
        device.in.pop_front();
    }
    Finish(transfer, kStatusSuccess, n);
}

// A cancelled read keeps what the driver had already put into its buffer.
void CancelRead(Transfer& transfer, Device& device)
{
    DWORD n = 0;
    // Ordinary data at the head is left in the queue for a later read; the cancelled one then
    // reports 0 bytes.
    if (!device.in.empty() && device.in.front().onCancel) {
        Delivery& next = device.in.front();
        n = static_cast<DWORD>(std::min<size_t>(next.bytes.size() - next.offset, transfer.length));
        if (n) {
            std::memcpy(transfer.buffer, next.bytes.data() + next.offset, n);
        }
        next.offset += n;
        if (next.offset == next.bytes.size()) {
            device.in.pop_front();
        }
    }
    Finish(transfer, kStatusCancelled, n);
}

// Carries out the step that the write was given at its start. A failing step leaves the device
// untouched; otherwise the step limits the count, so a write of 64 bytes with a step of 16
// succeeds with 16, and only those are recorded and shown to the behaviour.
void CompleteWrite(Transfer& transfer, Device& device)
{
    if (transfer.step.kind == WriteStep::Fail) {
        Finish(transfer, StatusFromError(transfer.step.error), 0);
        return;
    }
    // The bytes are taken from the caller's buffer now, at completion, as a
    // driver reads them when the device takes them.
    const DWORD n = std::min(transfer.length, transfer.step.bytes);
    const uint8_t* taken = transfer.data;
    if (device.recording) {
        device.received.insert(device.received.end(), taken, taken + n);
        device.writes.emplace_back(taken, taken + n);
    }
    // Called after the recording, so the behaviour finds these bytes in Received already. It may
    // remove the device from within the call, which ends this very transfer.
    if (device.behaviour) {
        device.behaviour->OnWrite(device.id, taken, n);
    }
    // A device that went away while taking the bytes has failed the write.
    if (!transfer.done) {
        Finish(transfer, kStatusSuccess, n);
    }
}

}  // namespace

// The id is the position in the list. That holds because Attach gives out the current size as the
// id and Remove only marks a device absent, so entries must not be erased or reordered. An id out
// of range gives null.
Device* FindDevice(DeviceId id)
{
    State& s = S();
    return id >= 0 && static_cast<size_t>(id) < s.devices.size() ? &s.devices[id] : nullptr;
}

// The earliest of the three possible ends; one that is not set is kNever and drops out as the
// largest value.
uint64_t DueTime(const Transfer& transfer)
{
    return std::min({OwnDueTime(transfer), transfer.cancelAt, transfer.timeoutAt});
}

// DueTime tells when a transfer ends, this decides how. On equal times its own completion wins,
// then the cancellation, then the timeout: data and a cancellation both due at 500 give the data.
// Call it only when DueTime has come, because with all three at kNever the first branch would run
// with nothing to deliver.
void Complete(Transfer& transfer, uint64_t)
{
    Device& device = *FindDevice(transfer.device);
    const uint64_t own = OwnDueTime(transfer);
    if (own <= transfer.cancelAt && own <= transfer.timeoutAt) {
        transfer.read ? CompleteRead(transfer, device) : CompleteWrite(transfer, device);
    } else if (transfer.cancelAt <= transfer.timeoutAt) {
        transfer.read ? CancelRead(transfer, device) : Finish(transfer, kStatusCancelled, 0);
    } else {
        Finish(transfer, StatusFromError(ERROR_SEM_TIMEOUT), 0);
    }
}

// Makes held-back items due but completes nothing itself; that happens when the clock is next
// advanced.
void ReleaseAfterWait(HANDLE event)
{
    for (Transfer& transfer : S().transfers) {
        if (transfer.done || !transfer.overlapped || transfer.overlapped->hEvent != event) {
            continue;
        }
        if (!transfer.read) {
            transfer.released = transfer.step.kind == WriteStep::AfterWait;
            continue;
        }
        Device& device = *FindDevice(transfer.device);
        if (!device.in.empty() && device.in.front().afterWait) {
            // The item turns into an ordinary delivery that arrives now. A cancellation made at
            // the same moment therefore comes too late, as the tie in Complete goes to the data.
            device.in.front().afterWait = false;
            device.in.front().at = Now();
        }
    }
}

// The handle keeps the device's id, not its path, and its overlapped mode is fixed here for good.
// Failed opens are recorded too, with the invalid handle.
HANDLE OpenPipe(LPCWSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    int pipe = -1;
    Device* device = ParsePipePath(name, &pipe);
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (!device || pipe < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
    } else if (device->openError[pipe]) {
        SetLastError(device->openError[pipe]);
    } else {
        Object object;
        object.kind = Kind::Pipe;
        object.device = device->id;
        object.pipe = pipe;
        object.overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
        handle = NewHandle(object);
    }
    Record("CreateFileW", handle, name, access, share, disposition, flags);
    return handle;
}

// The system resets the record's event as the transfer starts, before the
// driver sees it: a transfer that the driver fails at once leaves the event
// unsignalled, and a wait on it runs its full time. A device that is gone
// fails every transfer before its direction is looked at.
bool BeginTransfer(HANDLE handle, LPOVERLAPPED overlapped, qvposix::BusPipe* found)
{
    const Object* pipe = FindKind(handle, Kind::Pipe);
    if (!pipe) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (overlapped && pipe->overlapped) {
        SetEventState(overlapped->hEvent, false);
    }
    const Device& device = *FindDevice(pipe->device);
    if (!device.present) {
        SetLastError(device.vanishError);
        return false;
    }
    found->in = pipe->pipe == 0;
    found->overlapped = pipe->overlapped;
    return true;
}

// ReadFile and WriteFile on a pipe. On an overlapped handle the transfer is
// started and completes later on the clock (or at once when it is due now);
// a blocking call waits for it, bounded by the driver's pipe timeout.
BOOL PipeTransfer(HANDLE handle, bool read, LPVOID buffer, DWORD length, LPDWORD count,
                  LPOVERLAPPED overlapped)
{
    Device& device = *FindDevice(FindKind(handle, Kind::Pipe)->device);
    if (overlapped && InFlight(overlapped)) {
        Fault("an overlapped record was reused while its transfer was in flight");
    }

    ULONG_PTR status = kStatusPending;
    DWORD bytes = 0;
    Transfer transfer{};
    transfer.file = handle;
    transfer.device = device.id;
    transfer.read = read;
    transfer.buffer = static_cast<uint8_t*>(buffer);
    transfer.data = static_cast<const uint8_t*>(buffer);
    transfer.length = length;
    transfer.overlapped = overlapped;
    transfer.started = Now();
    if (!read && !device.writeScript.empty()) {
        transfer.step = device.writeScript.front();
        device.writeScript.pop_front();
    }
    transfer.thread = std::this_thread::get_id();
    if (!overlapped) {
        transfer.timeoutAt = transfer.started + device.blockingTimeout;
        transfer.statusOut = &status;
        transfer.bytesOut = &bytes;
    }
    State& s = S();
    s.transfers.push_back(transfer);
    const uint64_t due = DueTime(s.transfers.back());

    if (overlapped) {
        AdvanceTo(Now());
        if (!InFlight(overlapped)) {
            status = overlapped->Internal;
            bytes = static_cast<DWORD>(overlapped->InternalHigh);
        }
    } else {
        AdvanceTo(due);
    }
    if (status == kStatusPending) {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    if (count) {
        *count = bytes;
    }
    if (IsErrorStatus(status)) {
        SetLastError(ErrorFromStatus(status));
        return FALSE;
    }
    return TRUE;
}

}  // namespace qvsim::core

using namespace qvsim::core;

BOOL qvsim::core::OverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD count, BOOL wait)
{
    Record("GetOverlappedResult", file, {}, wait);
    AdvanceTo(Now());
    if (overlapped->Internal == kStatusPending) {
        if (!wait) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        if (Transfer* transfer = InFlight(overlapped)) {
            const uint64_t due = DueTime(*transfer);
            if (due == kNever) {
                Fault("GetOverlappedResult waits for a transfer that never ends");
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
            AdvanceTo(due);
        } else {
            // Nothing in flight: the system waits on the event (or the file)
            // and then reports the record as it stands.
            const Object* event = FindKind(overlapped->hEvent, Kind::Event);
            if (!event || !event->signalled) {
                Fault("GetOverlappedResult waits on a record that nothing will complete");
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
        }
    }
    return qvposix::ReportRecord(*overlapped, count);
}

// Sets a time for the end of each transfer instead of ending it. Without a cancel delay that time
// is now, and the transfers are over when the call returns; with a delay of 20 ms they stay in
// flight that long and may still complete by themselves. It succeeds even when there is nothing to
// cancel.
BOOL qvsim::core::Cancel(HANDLE file)
{
    Record("CancelIo", file);
    if (!FindKind(file, Kind::Pipe)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const uint64_t now = Now();
    for (Transfer& transfer : S().transfers) {
        // A transfer that has a cancellation time keeps it, so a second call does not push the end
        // further away.
        if (!transfer.done && transfer.file == file && transfer.cancelAt == kNever &&
            transfer.thread == std::this_thread::get_id()) {
            transfer.cancelAt = now + FindDevice(transfer.device)->cancelDelay;
        }
    }
    AdvanceTo(now);
    return TRUE;
}

// ---- Controls

const GUID qvsim::kBulkInterfaceClass = {
    0x00873FDF, 0x61A8, 0x11D1, {0xAA, 0x5E, 0x00, 0xC0, 0x4F, 0xB1, 0x72, 0x8B}};

namespace {

// "\\?\usb#vid_vvvv&pid_pppp#sim", lower case as Windows lists them.
std::u16string DefaultPathPrefix()
{
    std::string id = std::string("vid_") + QUORVEL_UPDATE_MODE_VID + "&pid_" + QUORVEL_UPDATE_MODE_PID;
    for (char& c : id) {
        // Changes ASCII capitals only, which is enough for hexadecimal ids.
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return u"\\\\?\\usb#" + FromUtf8(id) + u"#sim";
}

}  // namespace

// An empty path gets a made-up one that the id keeps distinct: device 0 has "#sim1000" in it,
// device 1 "#sim1001". The id stays valid after Remove.
qvsim::DeviceId qvsim::Attach(const std::u16string& path, const GUID& interfaceClass)
{
    RequireSimulation("Attach");
    State& s = S();
    Device device;
    device.id = static_cast<DeviceId>(s.devices.size());
    device.path = path.empty() ? DefaultPathPrefix() +
                                     FromUtf8(std::to_string(1000 + device.id)) +
                                     u"#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}"
                               : path;
    device.interfaceClass = interfaceClass;
    s.devices.push_back(device);
    return device.id;
}

// Fails what is in flight with the given error, and later transfers on handles still open get the
// same one. New opens no longer find the device.
void qvsim::Remove(DeviceId id, DWORD error)
{
    RequireSimulation("Remove");
    PlatformCall call;
    Device& device = *FindDevice(id);
    device.present = false;
    device.vanishError = error;
    // Ended, not erased: Remove may run inside the completion of one of them
    // (a device that goes away while taking a write); the clock sweeps them.
    for (Transfer& transfer : S().transfers) {
        if (transfer.device == id && !transfer.done) {
            Finish(transfer, StatusFromError(error), 0);
        }
    }
}

std::u16string qvsim::DevicePath(DeviceId id)
{
    RequireSimulation("DevicePath");
    return FindDevice(id)->path;
}

// Uses the same field as SetPipeOpenError, so the later call wins, and passing false also clears
// an error set there.
void qvsim::SetPipeMissing(DeviceId id, int pipe, bool missing)
{
    RequireSimulation("SetPipeMissing");
    FindDevice(id)->openError[pipe] = missing ? ERROR_FILE_NOT_FOUND : 0;
}

// Looked at only when a pipe is opened: handles already open go on working. Zero lets the pipe
// open again.
void qvsim::SetPipeOpenError(DeviceId id, int pipe, DWORD error)
{
    RequireSimulation("SetPipeOpenError");
    FindDevice(id)->openError[pipe] = error;
}

// The delay counts from now, but the item also waits for everything queued before it.
void qvsim::Deliver(DeviceId id, const Bytes& bytes, uint64_t afterMs)
{
    RequireSimulation("Deliver");
    Delivery delivery;
    delivery.bytes = bytes;
    delivery.at = Now() + afterMs * 1000;
    FindDevice(id)->in.push_back(delivery);
}

// The error must not be 0, or CompleteRead takes the item for an empty delivery.
void qvsim::DeliverError(DeviceId id, DWORD error, uint64_t afterMs)
{
    RequireSimulation("DeliverError");
    Delivery delivery;
    delivery.error = error;
    delivery.at = Now() + afterMs * 1000;
    FindDevice(id)->in.push_back(delivery);
}

// Has no time of its own: ReleaseAfterWait sets it once a wait for a read has run out. Until then
// the item also holds up whatever is queued behind it.
void qvsim::DeliverAfterWait(DeviceId id, const Bytes& bytes)
{
    RequireSimulation("DeliverAfterWait");
    Delivery delivery;
    delivery.bytes = bytes;
    delivery.afterWait = true;
    FindDevice(id)->in.push_back(delivery);
}

// No read completes with this item; it stays at the head, with later items behind it, until a read
// is cancelled.
void qvsim::DeliverOnCancel(DeviceId id, const Bytes& bytes)
{
    RequireSimulation("DeliverOnCancel");
    Delivery delivery;
    delivery.bytes = bytes;
    delivery.onCancel = true;
    FindDevice(id)->in.push_back(delivery);
}

// Counts what no read has taken yet, including items not yet due or held back: after a read of 4
// from a delivery of 10 it gives 6. Errors count as 0.
size_t qvsim::PendingInBytes(DeviceId id)
{
    RequireSimulation("PendingInBytes");
    size_t total = 0;
    for (const Delivery& delivery : FindDevice(id)->in) {
        total += delivery.bytes.size() - delivery.offset;
    }
    return total;
}

// Serves one write that starts later; a write already in flight keeps the step it has.
void qvsim::ScriptWrite(DeviceId id, const WriteStep& step)
{
    RequireSimulation("ScriptWrite");
    FindDevice(id)->writeScript.push_back(step);
}

// Refers to the live record, which grows with further writes and is emptied by ClearPipes; copy it
// to compare two moments.
const qvsim::Bytes& qvsim::Received(DeviceId id)
{
    RequireSimulation("Received");
    return FindDevice(id)->received;
}

// Keeps the borders between writes, which Received runs together, and returns a copy.
std::vector<qvsim::Bytes> qvsim::Writes(DeviceId id)
{
    RequireSimulation("Writes");
    return FindDevice(id)->writes;
}

// Switching it off stops only the two records; a behaviour still sees the bytes.
void qvsim::SetRecording(DeviceId id, bool on)
{
    RequireSimulation("SetRecording");
    FindDevice(id)->recording = on;
}

// Read at the moment of a cancellation, so one already requested keeps its time.
void qvsim::SetCancelDelayMs(DeviceId id, uint64_t milliseconds)
{
    RequireSimulation("SetCancelDelayMs");
    FindDevice(id)->cancelDelay = milliseconds * 1000;
}

// Empties the queues and records but does not end transfers in flight; it returns how many there
// are. The device, its behaviour and its settings stay.
size_t qvsim::ClearPipes(DeviceId id)
{
    RequireSimulation("ClearPipes");
    Device& device = *FindDevice(id);
    device.in.clear();
    device.writeScript.clear();
    device.received.clear();
    device.writes.clear();
    return static_cast<size_t>(std::count_if(S().transfers.begin(), S().transfers.end(),
                                             [id](const Transfer& t) { return !t.done && t.device == id; }));
}

// Applies to blocking transfers started from now on, because each takes its limit at the start.
void qvsim::SetBlockingTimeoutMs(DeviceId id, uint64_t milliseconds)
{
    RequireSimulation("SetBlockingTimeoutMs");
    FindDevice(id)->blockingTimeout = milliseconds * 1000;
}

// Only the pointer is kept, so the object has to live as long as it is set here; null switches the
// behaviour off.
void qvsim::SetBehaviour(DeviceId id, DeviceBehaviour* behaviour)
{
    RequireSimulation("SetBehaviour");
    FindDevice(id)->behaviour = behaviour;
}
