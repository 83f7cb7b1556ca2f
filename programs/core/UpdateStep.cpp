#include "programs/core/UpdateStep.h"

#include <iterator>

namespace {

using enum MouseAfter;
using enum StepRead;

// In the order of UpdateStep.
const StepFacts kSteps[] = {
    {"connect", 1, Nothing, false, Untouched},
    {"read-version", 2, Reply, false, Untouched},
    {"query-writeable", 3, Reply, false, Untouched},
    {"initialise", 4, Reply, false, NotCommitted},
    {"init-write", 5, Nothing, false, NotCommitted},
    {"write-chunk", 6, Nothing, false, NotCommitted},
    {"read-chunk-ack", 6, Acknowledgement, false, NotCommitted},
    {"update", 7, Nothing, true, MayHaveCommitted},
    {"read-update-ack", 7, Acknowledgement, true, MayHaveCommitted},
    {"read-new-version", 8, Reply, true, MayHaveCommitted},
    {"check-new-version", 8, Nothing, true, KeptItsFirmware},
};

static_assert(std::size(kSteps) == static_cast<size_t>(UpdateStep::CheckNewVersion) + 1);

}  // namespace

const StepFacts& FactsOf(UpdateStep step)
{
    return kSteps[static_cast<size_t>(step)];
}
