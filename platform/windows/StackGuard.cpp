// The DLL's own stack protector: the guard value that every protected frame
// copies, seeded at process attach from Kernel32 alone, and the ends that a
// failed check, or a failed check of _FORTIFY_SOURCE, takes. MinGW's libssp
// would seed in a constructor through CryptGenRandom, importing ADVAPI32.
//
// This unit is compiled without the protector: the seed's frame lives across
// the change of the guard, and a failed check must not check again.
#include "platform/windows/StackGuard.h"

#include <windows.h>

// Until the seed: a value the checks work with, the same in every process.
extern "C" {
UINT_PTR __stack_chk_guard = 0x3F1C6A95u;
}

namespace {

// __fastfail (learn.microsoft.com, "__fastfail"): on x86, int 0x29 with the
// code in ecx; the kernel ends the process at once, with no exception
// handler run, and reports exception 0xC0000409 (STATUS_STACK_BUFFER_OVERRUN)
// with the code as its first parameter. Windows has it from Windows 8 on,
// which IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE) says; earlier
// systems would take the instruction for an access violation, so they get
// TerminateProcess with the same status as the process's exit code.
[[noreturn]] void EndAtOnce()
{
    if (IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE)) {
        __asm__ volatile("int $0x29" : : "c"(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE) : "memory");
    }
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    __builtin_trap();
}

// A 32-bit mix that spreads every input bit over the whole word.
UINT_PTR Mix(UINT_PTR value)
{
    value ^= value >> 16;
    value *= 0x7FEB352Du;
    value ^= value >> 15;
    value *= 0x846CA68Bu;
    return value ^ (value >> 16);
}

}  // namespace

extern "C" [[noreturn]] void __stack_chk_fail(void)
{
    EndAtOnce();
}

extern "C" [[noreturn]] void __chk_fail(void)
{
    EndAtOnce();
}

// What differs between processes and loads without a call outside Kernel32:
// the performance counter, the tick count, the process and thread IDs, and
// where the loader put the stack and this module.
void SeedStackGuard()
{
    LARGE_INTEGER counter = {};
    QueryPerformanceCounter(&counter);
    UINT_PTR seed = __stack_chk_guard;
    const UINT_PTR parts[] = {
        static_cast<UINT_PTR>(counter.LowPart),
        static_cast<UINT_PTR>(counter.HighPart),
        static_cast<UINT_PTR>(GetTickCount()),
        static_cast<UINT_PTR>(GetCurrentProcessId()),
        static_cast<UINT_PTR>(GetCurrentThreadId()),
        reinterpret_cast<UINT_PTR>(&counter),
        reinterpret_cast<UINT_PTR>(&__stack_chk_guard),
    };
    for (const UINT_PTR part : parts) {
        seed = Mix(seed ^ part);
    }
    __stack_chk_guard = seed;
}
