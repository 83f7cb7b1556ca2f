// Helpers of the tests of the USB backend through the real libusb, on the
// fake bus of FakeUsbBus.h.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "api/ModuleState.h"
#include "include/quorvel.h"
#include "platform/posix/WinApi.h"
#include "platform/posix/sim/FirmwareModel.h"
#include "platform/posix/usb/Usb.h"
#include "programs/core/FirmwareImage.h"
#include "programs/core/Procedure.h"
#include "programs/gen-image/ImageGenerator.h"
#include "tests/usb/FakeUsbBus.h"

// Helpers for tests that call the library linked into the test program and open the pipes of the
// bus themselves. LinkedApi collects the linked exports in one table, so that code written against
// a QuorvelApi runs on them. The message helpers go through Narrow, which lets a library message
// and the system's own text be compared as plain strings. WithinSeconds wraps a call that may
// block for ever. The helpers keep no state between calls.
inline QuorvelApi LinkedApi()
{
    QuorvelApi api;
    api.ConnectToTheDevice = &::ConnectToTheDevice;
    api.ExportFile = &::ExportFile;
    api.GetFirmwareVersion = &::GetFirmwareVersion;
    api.GetLastErrorMessage = &::GetLastErrorMessage;
    api.GetTheDevice = &::GetTheDevice;
    api.InitWriteFirmware = &::InitWriteFirmware;
    api.IsWriteable = &::IsWriteable;
    api.QueryNumberOfDevices = &::QueryNumberOfDevices;
    api.ReadFirmware = &::ReadFirmware;
    api.SendInitFWCommand = &::SendInitFWCommand;
    api.UpdateFirmware = &::UpdateFirmware;
    api.WriteFirmware = &::WriteFirmware;
    return api;
}

inline FirmwareImage SampleImage(size_t size = kDefaultImageSize)
{
    ImageOptions options;
    options.size = size;
    const GeneratedImage generated = GenerateSampleImage(options);
    EXPECT_TRUE(generated.ok) << generated.error;
    const ImageCheck check = CheckImage("sample.s19", generated.bytes);
    EXPECT_TRUE(check.ok) << "defect " << static_cast<int>(check.fault.defect) << " on line " << check.fault.line;
    return check.image;
}

// The caller owns the handle and has to close it. A failed open comes back as
// INVALID_HANDLE_VALUE, not as null.
inline HANDLE OpenPipe(const std::u16string& path, bool overlapped = true)
{
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, overlapped ? FILE_FLAG_OVERLAPPED : FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline std::u16string PipePath(int bus, int port, const char16_t* pipe)
{
    return qvusb::InterfacePath(bus, std::to_string(port)) + u"\\" + pipe;
}

// A null pointer gives an empty string. Each UTF-16 unit from 0x80 up becomes one '?', so a
// surrogate pair shows as two.
inline std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; text && *text; ++text) {
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return out;
}

inline std::string LibraryMessage()
{
    return Narrow(GetLastErrorMessage());
}

inline std::string SystemText(DWORD code)
{
    LPWSTR text = nullptr;
    // With ALLOCATE_BUFFER the call takes the address of the pointer in place of a buffer. For a
    // code without a text the pointer stays null, and the result is empty.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    const std::string narrow = Narrow(text);
    LocalFree(text);
    return narrow;
}

inline double ElapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

constexpr int kBlocking = 0;
constexpr int kOverlapped = 1;

// Runs body on a thread of its own. When it has not returned within the
// bound, it hangs (waits for ever, or two threads wait for each other): the
// case then ends its process as failed, rather than holding the suite until
// ctest's timeout.
template <class Body>
void WithinSeconds(int seconds, const char* what, Body body)
{
    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    std::thread runner([&] {
        body();
        returned.set_value();
    });
    if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: %s did not return within %d s: it hangs\n", what, seconds);
        std::fflush(stderr);
        // Returning is not possible here: destroying a thread that is still joinable terminates
        // the program, and the thread still refers to this frame's locals. _Exit runs no
        // destructors that could wait for it, and need not flush streams, hence the flush before.
        std::_Exit(1);
    }
    runner.join();
}
