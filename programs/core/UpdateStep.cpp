#include "programs/core/UpdateStep.h"

#include <iterator>

namespace {

using enum MouseAfter;
using enum StepRead;
using enum UpdatePhase;

// In the order of UpdateStep. A stop is honoured before a step, so nothing
// of that step reached the mouse; a failure may have sent all of it. An
// acknowledgement belongs to its transfer, and the commit's proof to the
// command: neither is parted from it by a stop.
constexpr StepFacts kSteps[] = {
    {"connect", 1, Nothing, Preparing, true, false, Untouched, Untouched},
    {"read-version", 2, Reply, Preparing, true, false, Untouched, Untouched},
    {"query-writeable", 3, Reply, Preparing, true, false, Untouched, Untouched},
    // An initialisation only announces: a new one starts the update afresh.
    {"initialise", 4, Reply, Preparing, true, false, Untouched, Untouched},
    {"init-write", 5, Nothing, Preparing, true, false, Untouched, TakingData},
    {"write-chunk", 6, Nothing, Writing, true, false, TakingData, TakingData},
    {"read-chunk-ack", 6, Acknowledgement, Writing, false, false, TakingData, TakingData},
    // Stopped before the command, every chunk acknowledged: the data phase is over.
    {"update", 7, Nothing, Checking, true, true, NotCommitted, MayHaveCommitted},
    {"read-update-ack", 7, Acknowledgement, Checking, false, true, MayHaveCommitted, MayHaveCommitted},
    {"read-new-version", 8, Reply, Checking, false, true, MayHaveCommitted, MayHaveCommitted},
    {"check-new-version", 8, Nothing, Checking, false, true, KeptItsFirmware, KeptItsFirmware},
};

static_assert(std::size(kSteps) == static_cast<size_t>(UpdateStep::CheckNewVersion) + 1);

// A step commits exactly when no stop point comes after it: what a front end
// tells of a stop (KeepSecondStop, the window's question) follows where the
// procedure honours one.
constexpr bool CommittingFollowsTheStopPoints()
{
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        bool later = false;
        for (size_t j = i + 1; j < std::size(kSteps); ++j) {
            later = later || kSteps[j].stopPoint;
        }
        if (kSteps[i].committing == later) {
            return false;
        }
    }
    return true;
}
static_assert(CommittingFollowsTheStopPoints());

}  // namespace

const StepFacts& FactsOf(UpdateStep step)
{
    return kSteps[static_cast<size_t>(step)];
}
