// What the USB backend and the library add to one command exchange on real
// libusb: IsWriteable() (a 12-byte block out, a 12-byte reply in, overlapped)
// next to the same libusb calls made directly on a context and handle of the
// benchmark's own, to the same fake mouse (umockdev, in this process). The
// ratio of the medians (library / direct) is printed at the end of the run.
#include <benchmark/benchmark.h>

#include <libusb.h>

#include <memory>

#include "bench/RatioReporter.h"
#include "bench/SteadyRun.h"
#include "include/quorvel.h"
#include "platform/posix/sim/FirmwareModel.h"
#include "tests/usb/FakeUsbBus.h"

namespace {

// The fake answers without delay, so that the figures are the transfers'.
qvsim::FirmwareModel g_model(qvsim::FirmwareModelOptions{"1.05", 0});
std::unique_ptr<FakeUsbBus> g_bus;

libusb_context* g_context = nullptr;
libusb_device_handle* g_handle = nullptr;

void Setup()
{
    if (g_bus) {
        return;
    }
    g_bus = std::make_unique<FakeUsbBus>();
    g_bus->Add({}, &g_model);
    QueryNumberOfDevices();
    GetTheDevice();
    libusb_init(&g_context);
    g_handle = libusb_open_device_with_vid_pid(g_context, kUpdateModeVendor, kUpdateModeProduct);
    libusb_claim_interface(g_handle, 0);
    for (int i = 0; i < 200; ++i) {
        IsWriteable();
    }
}

void Teardown()
{
    libusb_release_interface(g_handle, 0);
    libusb_close(g_handle);
    libusb_exit(g_context);
    g_bus.reset();
}

void LIBUSB_CALL Done(libusb_transfer* transfer)
{
    *static_cast<int*>(transfer->user_data) = 1;
}

// One bulk transfer as a caller of libusb's asynchronous interface makes it.
bool DirectTransfer(unsigned char endpoint, unsigned char* buffer, int length)
{
    int completed = 0;
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    libusb_fill_bulk_transfer(transfer, g_handle, endpoint, buffer, length, Done, &completed, 0);
    bool ok = libusb_submit_transfer(transfer) == 0;
    while (ok && !completed) {
        timeval tv{2, 0};
        ok = libusb_handle_events_timeout_completed(g_context, &tv, &completed) == 0;
    }
    ok = ok && transfer->status == LIBUSB_TRANSFER_COMPLETED && transfer->actual_length == length;
    libusb_free_transfer(transfer);
    return ok;
}

void BM_UsbExchangeLibrary(benchmark::State& state)
{
    Setup();
    for (auto _ : state) {
        if (IsWriteable() != 1) {
            state.SkipWithError("IsWriteable failed");
            break;
        }
    }
}

void BM_UsbExchangeDirect(benchmark::State& state)
{
    Setup();
    uint32_t block[3];
    for (auto _ : state) {
        block[0] = 2;  // is the command supported
        block[1] = 6;  // initialise a write
        block[2] = 0;
        if (!DirectTransfer(0x01, reinterpret_cast<unsigned char*>(block), 12) ||
            !DirectTransfer(0x81, reinterpret_cast<unsigned char*>(block), 12)) {
            state.SkipWithError("direct exchange failed");
            break;
        }
        benchmark::DoNotOptimize(block[1]);
    }
}

// On real time: most of an exchange is spent waiting for the fake's replies, off the CPU.
BENCHMARK(BM_UsbExchangeDirect)->Repetitions(15)->MinTime(0.2)->UseRealTime();
BENCHMARK(BM_UsbExchangeLibrary)->Repetitions(15)->MinTime(0.2)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // libusb's and umockdev's threads too: a wakeup across cores costs more
    // than an emulated request.
    PinToOneCore();
    InitializeInterleaved(argc, argv);
    RatioReporter reporter({"UsbExchange"}, RatioReporter::Time::Real, "us", 1000);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    if (g_bus) {
        Teardown();
    }
    benchmark::Shutdown();
    return 0;
}
