#include "programs/core/UpdateStep.h"

#include <iterator>

namespace {

using enum MouseAfter;
using enum StepRead;
using enum UpdatePhase;

// In the order of UpdateStep. A stop is honoured before a step, so nothing
// of that step reached the mouse; a failure may have sent all of it.
const StepFacts kSteps[] = {
    {"connect", 1, Nothing, Preparing, false, Untouched, Untouched},
    {"read-version", 2, Reply, Preparing, false, Untouched, Untouched},
    {"query-writeable", 3, Reply, Preparing, false, Untouched, Untouched},
    // An initialisation only announces: a new one starts the update afresh.
    {"initialise", 4, Reply, Preparing, false, Untouched, Untouched},
    {"init-write", 5, Nothing, Preparing, false, Untouched, TakingData},
    {"write-chunk", 6, Nothing, Writing, false, TakingData, TakingData},
    {"read-chunk-ack", 6, Acknowledgement, Writing, false, TakingData, TakingData},
    // Stopped before the command, every chunk acknowledged: the data phase is over.
    {"update", 7, Nothing, Checking, true, NotCommitted, MayHaveCommitted},
    {"read-update-ack", 7, Acknowledgement, Checking, true, MayHaveCommitted, MayHaveCommitted},
    {"read-new-version", 8, Reply, Checking, true, MayHaveCommitted, MayHaveCommitted},
    {"check-new-version", 8, Nothing, Checking, true, KeptItsFirmware, KeptItsFirmware},
};

static_assert(std::size(kSteps) == static_cast<size_t>(UpdateStep::CheckNewVersion) + 1);

}  // namespace

const StepFacts& FactsOf(UpdateStep step)
{
    return kSteps[static_cast<size_t>(step)];
}
