// State shared by the files of the USB backend.
#pragma once

#include <libusb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/system/System.h"
#include "platform/posix/usb/UsbBackend.h"

namespace qvusb::core {

using qvposix::kStatusCancelled;
using qvposix::kStatusPending;
using qvposix::kStatusSuccess;

enum class Kind { Event, Pipe, DeviceList };

// One device opened by CreateFileW; its pipes share it. It is closed when
// its users are none: its pipes, and the calls that use its handle outside
// the mutex (a submission, a blocking transfer, a cancellation).
struct OpenDevice {
    libusb_device* key = nullptr;
    libusb_device_handle* handle = nullptr;
    int users = 0;
};

struct Object {
    Kind kind = Kind::Event;
    // Event. An int, as libusb's completion flag.
    int signalled = 0;
    bool manualReset = true;
    // Pipe
    OpenDevice* device = nullptr;
    uint8_t endpoint = 0;
    bool in = false;
    bool overlapped = false;
    // Device list: the interface paths when it was made
    std::vector<std::u16string> paths;
};

// A transfer from its start to its callback, or until libusb drops it with
// its device's handle: an overlapped one on the caller's record, a blocking
// one on a record of its own call. Freed by whoever ends it last: its
// callback (or the closing of its device) and the cancellations that hold it
// outside the mutex (pins).
//
// A read fills a buffer of its own, copied out as it ends: one given up on
// may still come back with data (usbfs copies a read's bytes out as it is
// reaped), when the caller's buffer is no longer its own. A write needs
// none: usbfs has copied its bytes in before the submission returns.
struct InFlight {
    libusb_transfer* transfer = nullptr;
    HANDLE pipe = nullptr;
    OpenDevice* device = nullptr;
    LPOVERLAPPED overlapped = nullptr;  // null once given up on
    HANDLE event = nullptr;
    std::thread::id thread;
    std::unique_ptr<unsigned char[]> bytes;  // a read's
    unsigned char* readInto = nullptr;       // a read's caller's buffer; null once given up on
    int pins = 0;
    bool ended = false;
};

// Two locks, and libusb's own. The mutex is taken by the transfer callback,
// which runs inside some thread's event handling while that thread holds
// libusb's event lock, and libusb_close waits for that lock. So
// nothing calls into libusb with the mutex held. Opening and closing devices
// and the context take the lifecycle lock instead, which no callback takes;
// its holder may take the mutex, never the other way round.
struct State {
    std::mutex lifecycle;  // the context's start and end, the opening and closing of devices
    std::mutex mutex;      // everything below, and every OVERLAPPED record in flight
    libusb_context* context = nullptr;
    bool contextTried = false;
    std::map<uintptr_t, std::unique_ptr<Object>> objects;
    uintptr_t nextHandle = kFirstHandle;
    // By libusb's device, which the open handle keeps alive: a mouse plugged
    // in again is a new device, not the one old pipes still hold.
    std::map<libusb_device*, std::unique_ptr<OpenDevice>> devices;
    std::list<InFlight*> inFlight;
    // Transfers given up on, by a close or by a blocking transfer past its
    // bound: no OVERLAPPED, event or buffer of the caller's is matched or
    // written for them any more. Each is freed when its callback comes after
    // all, or once its device is closed (libusb then drops it without one).
    std::list<InFlight*> abandoned;
    // As the bulk driver's pipe timeout, after which a blocking transfer
    // fails with ERROR_SEM_TIMEOUT.
    std::atomic<unsigned> pipeTimeoutMs{5000};
    std::atomic<unsigned> cancelWaitMs{2000};

    static constexpr uintptr_t kFirstHandle = 0x40000000;
    static constexpr uintptr_t kLastHandle = 0x7FFFFFFC;
};

State& S();

// The context, started on first use; null on a machine without USB.
libusb_context* Context();

HANDLE NewHandle(std::unique_ptr<Object> object);  // under the mutex
Object* Find(HANDLE handle, Kind kind);             // under the mutex

DWORD ErrorFromLibusb(int error);
ULONG_PTR StatusFromTransfer(libusb_transfer_status status);

constexpr uint64_t kNoDeadline = UINT64_MAX;
uint64_t NowMicroseconds();

// Runs libusb's event handling on this thread until done() holds (checked
// under the mutex) or the deadline passes; true when done() held.
template <class Done>
bool HandleEventsUntil(Done done, uint64_t deadline)
{
    State& s = S();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (done()) {
                return true;
            }
        }
        const uint64_t now = NowMicroseconds();
        if (deadline != kNoDeadline && now >= deadline) {
            return false;
        }
        // A slice at most, so that a completion another thread handled is
        // seen soon even when no event of ours wakes this one.
        const uint64_t slice = deadline == kNoDeadline ? 100000 : std::min<uint64_t>(deadline - now, 100000);
        if (!s.context) {
            // No USB on this machine: nothing can happen but time passing.
            std::this_thread::sleep_for(std::chrono::microseconds(slice));
            continue;
        }
        timeval tv{static_cast<time_t>(slice / 1000000), static_cast<suseconds_t>(slice % 1000000)};
        libusb_handle_events_timeout_completed(s.context, &tv, nullptr);
    }
}

// Cancels the transfers of the pipe (of every pipe: null) and runs event
// handling until they have come back or the cancel wait has passed. Those
// still out are given up on: their records complete as cancelled, which
// releases whoever waits for them, and the transfers move to the abandoned
// list.
void CancelAndWait(HANDLE pipe);
// Releases and closes an open device, then frees the transfers libusb
// dropped with it. Under the lifecycle lock, without the mutex.
void CloseDevice(OpenDevice& device);

// The interface paths of the attached devices of the update-mode ID, in the
// order of bus and port path, with the devices (referenced) in the same order.
std::vector<std::u16string> ListInterfaces(std::vector<libusb_device*>* devices = nullptr);
std::u16string Lower(const std::u16string& text);

}  // namespace qvusb::core
