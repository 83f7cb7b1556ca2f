// The USB bus as the subset sees it. A Windows bulk driver ignores what a
// pipe's open is asked beyond its flags, and so does this bus.
#include "platform/posix/Bus.h"
#include "platform/posix/usb/UsbBackend.h"

namespace {

void Start(bool)
{
    // The libusb context starts on first use: a process that never lists
    // or opens a device never touches USB.
}

HANDLE OpenPipe(LPCWSTR name, DWORD, DWORD, DWORD, DWORD flags)
{
    return qvusb::OpenPipe(name, flags);
}

HANDLE CreateEvent(BOOL manualReset, BOOL initialState, LPCWSTR)
{
    return qvusb::CreateEvent(manualReset, initialState);
}

BOOL InstallDriver(HWND, LPCWSTR, LPCWSTR, DWORD, PBOOL rebootRequired)
{
    return qvusb::InstallDriver(rebootRequired);
}

}  // namespace

const qvposix::BusOperations& qvposix::UsbBus()
{
    static const BusOperations bus = {
        .name = "USB",
        .Start = Start,
        .NewList = qvusb::NewList,
        .ListedPaths = qvusb::ListedPaths,
        .DestroyList = qvusb::DestroyList,
        .OpenPipe = OpenPipe,
        .CreateEvent = CreateEvent,
        .BeginTransfer = qvusb::BeginTransfer,
        .Transfer = qvusb::Transfer,
        .Wait = qvusb::Wait,
        .OverlappedResult = qvusb::OverlappedResult,
        .Cancel = qvusb::Cancel,
        .Close = qvusb::Close,
        .InstallDriver = InstallDriver,
    };
    return bus;
}
