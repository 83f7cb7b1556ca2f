#include "programs/core/FailureAdvice.h"

namespace {

// Whatever it holds, a mouse that is not there is plugged in again first.
Advice AdviceFor(const StepFailure& failure, MouseAfter mouse, bool gone)
{
    if (failure.problem == Problem::SeveralMice) {
        return Advice::UnplugOtherMice;
    }
    switch (mouse) {
    case MouseAfter::Untouched:
        if (gone) {
            return Advice::PlugInAgain;
        }
        return failure.problem == Problem::Interrupted ? Advice::RunAgain : Advice::CheckMouse;
    case MouseAfter::Unanswered:
    case MouseAfter::TakingData: return gone ? Advice::PlugInAgain : Advice::Replug;
    case MouseAfter::NotCommitted: return gone ? Advice::PlugInAgain : Advice::RunAgain;
    // Only its version, read once it is back, tells what it runs.
    case MouseAfter::MayHaveCommitted: return Advice::ReplugAndReadVersion;
    case MouseAfter::KeptItsFirmware: return gone ? Advice::PlugInAgain : Advice::CheckImage;
    }
    return Advice::None;
}

}  // namespace

FailureAdvice Decide(const StepFailure& failure, const FailureFacts& facts, MiceSeen mice)
{
    FailureAdvice decided;
    decided.reason = facts.reason == TransferReason::Unknown ? TransferReason::None : facts.reason;
    decided.problem = failure.problem;
    decided.readBack = failure.problem == Problem::NoVersion && failure.step != UpdateStep::ReadVersion;
    decided.mouse = facts.mouse;
    const bool gone = mice.after == 0 || facts.reason == TransferReason::Disconnected ||
                      (mice.foundBefore && failure.problem == Problem::NoMouse);
    decided.advice = AdviceFor(failure, facts.mouse, gone);
    return decided;
}
