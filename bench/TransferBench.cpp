// What the library adds to a transfer: one command exchange (a block out, a
// 12-byte reply in) and the streaming of a whole image in 3072-byte writes,
// each next to the same platform calls made directly on the simulated driver.
// The ratios (library / direct) are printed at the end of the run.
#include <benchmark/benchmark.h>

#include "api/ModuleState.h"
#include "bench/RatioReporter.h"
#include "bench/SteadyRun.h"
#include "include/quorvel.h"
#include "platform/posix/sim/Sim.h"

namespace {

constexpr size_t kImageSize = 260580;
constexpr DWORD kChunk = 3072;

// A device that answers every 12-byte block at once.
class Echo : public qvsim::DeviceBehaviour {
public:
    void OnWrite(qvsim::DeviceId device, const uint8_t* data, size_t size) override
    {
        if (size == 12) {
            qvsim::Deliver(device, qvsim::Bytes(data, data + 12));
        }
    }
};

Echo g_echo;
qvsim::DeviceId g_device = -1;

void Connect()
{
    if (g_device >= 0) {
        return;
    }
    qvsim::SetJournal(false);
    g_device = qvsim::Attach();
    qvsim::SetRecording(g_device, false);
    qvsim::SetBehaviour(g_device, &g_echo);
    QueryNumberOfDevices();
    GetTheDevice();
    // Warm up the simulation's containers, so that whichever benchmark runs
    // first does not pay for them.
    for (int i = 0; i < 10000; ++i) {
        IsWriteable();
    }
}

// The overlapped transfer as the library's callers would have to write it.
BOOL DirectTransfer(bool read, HANDLE pipe, void* buffer, DWORD length, HANDLE event,
                    OVERLAPPED* overlapped)
{
    DWORD count = 0;
    if (read) {
        ReadFile(pipe, buffer, length, &count, overlapped);
    } else {
        WriteFile(pipe, buffer, length, &count, overlapped);
    }
    const bool waited = WaitForSingleObject(event, 2000) == WAIT_OBJECT_0;
    return waited && GetOverlappedResult(pipe, overlapped, &count, FALSE) && count == length;
}

void BM_ExchangeLibrary(benchmark::State& state)
{
    Connect();
    for (auto _ : state) {
        benchmark::DoNotOptimize(IsWriteable());
    }
}

void BM_ExchangeDirect(benchmark::State& state)
{
    Connect();
    uint32_t block[3] = {2, 6, 0};
    for (auto _ : state) {
        block[0] = 2;
        DirectTransfer(false, g_module.outPipe, block, 12, g_module.writeEvent,
                       &g_module.writeOverlapped);
        DirectTransfer(true, g_module.inPipe, block, 12, g_module.readEvent,
                       &g_module.readOverlapped);
        benchmark::DoNotOptimize(block[1]);
    }
}

qvsim::Bytes& Image()
{
    static qvsim::Bytes image(kImageSize, 0x5A);
    return image;
}

void BM_StreamLibrary(benchmark::State& state)
{
    Connect();
    qvsim::Bytes& image = Image();
    for (auto _ : state) {
        for (size_t at = 0; at < image.size(); at += kChunk) {
            const QUORVEL_UINT32 n = static_cast<QUORVEL_UINT32>(std::min<size_t>(kChunk, image.size() - at));
            QUORVEL_UINT32 count = 0;
            benchmark::DoNotOptimize(WriteFirmware(n, image.data() + at, &count));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}

void BM_StreamDirect(benchmark::State& state)
{
    Connect();
    qvsim::Bytes& image = Image();
    for (auto _ : state) {
        for (size_t at = 0; at < image.size(); at += kChunk) {
            const DWORD n = static_cast<DWORD>(std::min<size_t>(kChunk, image.size() - at));
            benchmark::DoNotOptimize(DirectTransfer(false, g_module.outPipe, image.data() + at, n,
                                                    g_module.writeEvent, &g_module.writeOverlapped));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}

// Many short repetitions, taking turns: a spell of load on the machine then
// falls on some of each side, not on all of one.
BENCHMARK(BM_ExchangeDirect)->Repetitions(51)->MinTime(0.02);
BENCHMARK(BM_ExchangeLibrary)->Repetitions(51)->MinTime(0.02);
BENCHMARK(BM_StreamDirect)->Repetitions(51)->MinTime(0.02);
BENCHMARK(BM_StreamLibrary)->Repetitions(51)->MinTime(0.02);

}  // namespace

int main(int argc, char** argv)
{
    qvsim::UseSimulation();
    PinToOneCore();
    InitializeInterleaved(argc, argv);
    RatioReporter reporter({"Exchange", "Stream"}, RatioReporter::Time::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
