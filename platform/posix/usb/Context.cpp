// The USB backend's context, handles and error codes.
#include <chrono>

#include "platform/posix/usb/Usb.h"
#include "platform/posix/usb/UsbCore.h"

namespace qvusb {

namespace core {

State& S()
{
    static State state;
    return state;
}

libusb_context* Context()
{
    State& s = S();
    std::lock_guard<std::mutex> lifecycle(s.lifecycle);
    if (!s.contextTried) {
        s.contextTried = true;
        // Fails where the kernel has no USB (no usbfs): such a machine has no
        // devices to list.
        if (libusb_init(&s.context) != 0) {
            s.context = nullptr;
        }
    }
    return s.context;
}

HANDLE NewHandle(std::unique_ptr<Object> object)
{
    State& s = S();
    const uintptr_t value = s.nextHandle;
    s.nextHandle = value == State::kLastHandle ? State::kFirstHandle : value + 4;
    s.objects[value] = std::move(object);
    return reinterpret_cast<HANDLE>(value);
}

Object* Find(HANDLE handle, Kind kind)
{
    State& s = S();
    const auto found = s.objects.find(reinterpret_cast<uintptr_t>(handle));
    return found != s.objects.end() && found->second->kind == kind ? found->second.get() : nullptr;
}

uint64_t NowMicroseconds()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The codes a Windows bulk driver gives for the same conditions.
DWORD ErrorFromLibusb(int error)
{
    switch (error) {
    case LIBUSB_SUCCESS:
        return ERROR_SUCCESS;
    case LIBUSB_ERROR_ACCESS:
        return ERROR_ACCESS_DENIED;
    case LIBUSB_ERROR_NO_DEVICE:
        return ERROR_DEVICE_NOT_CONNECTED;
    case LIBUSB_ERROR_NOT_FOUND:
        return ERROR_FILE_NOT_FOUND;
    case LIBUSB_ERROR_BUSY:
        return ERROR_BUSY;
    case LIBUSB_ERROR_TIMEOUT:
        return ERROR_SEM_TIMEOUT;
    case LIBUSB_ERROR_OVERFLOW:
        return ERROR_MORE_DATA;
    case LIBUSB_ERROR_INVALID_PARAM:
        return ERROR_INVALID_PARAMETER;
    case LIBUSB_ERROR_INTERRUPTED:
        return ERROR_OPERATION_ABORTED;
    case LIBUSB_ERROR_NO_MEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return ERROR_NOT_SUPPORTED;
    case LIBUSB_ERROR_PIPE:  // an endpoint stall
    case LIBUSB_ERROR_IO:
    default:
        return ERROR_GEN_FAILURE;
    }
}

ULONG_PTR StatusFromTransfer(libusb_transfer_status status)
{
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return kStatusSuccess;
    case LIBUSB_TRANSFER_CANCELLED:
        return kStatusCancelled;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return qvposix::StatusFromError(ERROR_SEM_TIMEOUT);
    case LIBUSB_TRANSFER_NO_DEVICE:
        return qvposix::StatusFromError(ERROR_DEVICE_NOT_CONNECTED);
    case LIBUSB_TRANSFER_OVERFLOW:
        return qvposix::StatusFromError(ERROR_MORE_DATA);
    case LIBUSB_TRANSFER_STALL:
    case LIBUSB_TRANSFER_ERROR:
    default:
        return qvposix::StatusFromError(ERROR_GEN_FAILURE);
    }
}

}  // namespace core

BOOL InstallDriver(PBOOL rebootRequired)
{
    // Linux binds no driver for the mouse: usbfs reaches it as it is, given
    // the permission (see the udev rule). There is nothing to install.
    if (rebootRequired) {
        *rebootRequired = FALSE;
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

}  // namespace qvusb

using namespace qvusb::core;

void qvusb::Shutdown()
{
    State& s = S();
    if (s.context) {
        CancelAndWait(nullptr);
    }
    std::lock_guard<std::mutex> lifecycle(s.lifecycle);
    std::map<libusb_device*, std::unique_ptr<OpenDevice>> devices;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        devices.swap(s.devices);
        s.objects.clear();
    }
    // Each close frees the transfers given up on that libusb drops with the
    // handle: libusb_exit frees no transfer, they are the caller's.
    for (auto& [key, device] : devices) {
        CloseDevice(*device);
    }
    if (s.context) {
        libusb_exit(s.context);
    }
    s.context = nullptr;
    s.contextTried = false;
}
