// The simulated machine's state: handles, the clock, planned failures, the journal.
#include <chrono>
#include <thread>


#include "platform/posix/sim/SimCore.h"

namespace qvsim::core {

namespace {

uint64_t RealMicroseconds()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

State& S()
{
    static State state;
    return state;
}

HANDLE NewHandle(Object object)
{
    State& s = S();
    const uintptr_t value = s.nextHandle;
    s.nextHandle += 4;  // handle values are multiples of four, as on Windows
    s.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

Object* Find(HANDLE handle)
{
    auto found = S().objects.find(reinterpret_cast<uintptr_t>(handle));
    return found == S().objects.end() ? nullptr : &found->second;
}

Object* FindKind(HANDLE handle, Kind kind)
{
    Object* object = Find(handle);
    return object && object->kind == kind ? object : nullptr;
}

void SetEventState(HANDLE event, bool signalled)
{
    if (Object* object = FindKind(event, Kind::Event)) {
        object->signalled = signalled;
    }
}

uint64_t Now()
{
    State& s = S();
    return s.realClock ? RealMicroseconds() - s.realEpoch : s.virtualNow;
}

namespace {

void MoveClock(uint64_t to)
{
    State& s = S();
    if (s.realClock) {
        const uint64_t now = Now();
        if (to > now) {
            std::this_thread::sleep_for(std::chrono::microseconds(to - now));
        }
    } else if (to > s.virtualNow) {
        s.virtualNow = to;
    }
}

}  // namespace

void Complete(Transfer& transfer, uint64_t now);  // BulkDriver.cpp

void AdvanceTo(uint64_t until)
{
    State& s = S();
    for (;;) {
        Transfer* next = nullptr;
        uint64_t nextTime = kNever;
        for (Transfer& transfer : s.transfers) {
            if (transfer.done) {
                continue;
            }
            const uint64_t due = DueTime(transfer);
            if (due < nextTime) {
                nextTime = due;
                next = &transfer;
            }
        }
        if (!next || nextTime > until) {
            break;
        }
        MoveClock(nextTime);
        Complete(*next, nextTime);
        s.transfers.remove_if([](const Transfer& t) { return t.done; });
    }
    if (until != kNever) {
        MoveClock(until);
    }
}

Transfer* InFlight(LPOVERLAPPED overlapped)
{
    for (Transfer& transfer : S().transfers) {
        if (!transfer.done && transfer.overlapped == overlapped) {
            return &transfer;
        }
    }
    return nullptr;
}

bool PlannedFailure(Api api)
{
    auto found = S().failures.find(api);
    if (found == S().failures.end() || found->second.times == 0) {
        return false;
    }
    FailurePlan& plan = found->second;
    if (plan.after > 0) {
        --plan.after;
        return false;
    }
    --plan.times;
    SetLastError(plan.error);
    return true;
}

void Record(const char* function, HANDLE handle, std::u16string text, DWORD a0, DWORD a1,
            DWORD a2, DWORD a3)
{
    State& s = S();
    if (s.journalOn) {
        s.journal.push_back(Call{function, std::move(text), {a0, a1, a2, a3}, handle});
    }
}

void Fault(std::string what)
{
    S().faults.push_back(std::move(what));
}

}  // namespace qvsim::core

using namespace qvsim::core;

void qvsim::Reset()
{
    RequireSimulation("Reset");
    S() = State{};
    qvposix::ResetSystemSettings();
}

void qvsim::UseRealClock(bool real)
{
    RequireSimulation("UseRealClock");
    State& s = S();
    const uint64_t now = Now();
    s.realClock = real;
    if (real) {
        s.realEpoch = RealMicroseconds() - now;  // the clock goes on from where it stood
    } else {
        s.virtualNow = now;
    }
}

uint64_t qvsim::NowMicroseconds()
{
    RequireSimulation("NowMicroseconds");
    return Now();
}

void qvsim::AdvanceMs(uint64_t milliseconds)
{
    RequireSimulation("AdvanceMs");
    PlatformCall call;
    AdvanceTo(Now() + milliseconds * 1000);
}

void qvsim::FailCall(Api api, DWORD error, unsigned after, unsigned times)
{
    RequireSimulation("FailCall");
    S().failures[api] = FailurePlan{after, times, error};
}

void qvsim::SetDetailSizeUnreported(bool unreported)
{
    RequireSimulation("SetDetailSizeUnreported");
    qvposix::SetDetailSizeUnreported(unreported);
}

const std::vector<qvsim::Call>& qvsim::Journal()
{
    RequireSimulation("Journal");
    return S().journal;
}

void qvsim::SetJournal(bool on)
{
    RequireSimulation("SetJournal");
    S().journalOn = on;
}

void qvsim::ClearJournal()
{
    RequireSimulation("ClearJournal");
    S().journal.clear();
}

const std::vector<std::string>& qvsim::Faults()
{
    RequireSimulation("Faults");
    return S().faults;
}
