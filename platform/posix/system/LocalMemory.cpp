// Local memory: fixed blocks that know their size, as LocalSize reports it.
#include <cstdlib>
#include <cstring>

#include "platform/posix/system/System.h"

namespace {

// The size lives in front of the block; 16 bytes keep the block aligned.
constexpr size_t kHeader = 16;

size_t g_liveBlocks = 0;
size_t g_allocCalls = 0;
bool (*g_allocationFails)() = nullptr;
thread_local int t_platformDepth = 0;

}  // namespace

namespace qvposix {

PlatformCall::PlatformCall()
{
    ++t_platformDepth;
}

PlatformCall::~PlatformCall()
{
    --t_platformDepth;
}

// Also used by FormatMessageW, whose own allocation is not one the tests plan to fail.
void* AllocateLocal(SIZE_T bytes, bool zero)
{
    auto* raw = static_cast<unsigned char*>(zero ? std::calloc(1, kHeader + bytes)
                                                 : std::malloc(kHeader + bytes));
    if (!raw) {
        return nullptr;
    }
    std::memcpy(raw, &bytes, sizeof bytes);
    ++g_liveBlocks;
    return raw + kHeader;
}

bool InsidePlatform()
{
    return t_platformDepth > 0;
}

void SetAllocationFault(bool (*fails)())
{
    g_allocationFails = fails;
}

size_t LiveLocalBlocks()
{
    return g_liveBlocks;
}

size_t LocalAllocCalls()
{
    return g_allocCalls;
}

void ResetLocalMemoryCounters()
{
    g_allocCalls = 0;
}

}  // namespace qvposix

extern "C" HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes)
{
    qvposix::PlatformCall call;
    ++g_allocCalls;
    if (g_allocationFails && g_allocationFails()) {
        return nullptr;
    }
    void* block = qvposix::AllocateLocal(bytes, flags & LMEM_ZEROINIT);
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return block;
}

extern "C" SIZE_T WINAPI LocalSize(HLOCAL block)
{
    if (!block) {
        return 0;
    }
    SIZE_T bytes;
    std::memcpy(&bytes, static_cast<unsigned char*>(block) - kHeader, sizeof bytes);
    return bytes;
}

extern "C" HLOCAL WINAPI LocalFree(HLOCAL block)
{
    // Windows does not promise to keep the thread's last error across a
    // successful LocalFree (the heap may set it); neither does this one.
    SetLastError(ERROR_SUCCESS);
    if (block) {
        std::free(static_cast<unsigned char*>(block) - kHeader);
        --g_liveBlocks;
    }
    return nullptr;
}
