/*
 * Looks up the cause and the text key of a Problem in one table, indexed by the enumerator's
 * numeric value.
 */
#include "programs/core/StepFailure.h"

#include <iterator>

namespace {

struct ProblemFacts {
    const char* key;
    FailureCause cause;
};

using enum FailureCause;

// In the order of Problem.
const ProblemFacts kProblems[] = {
    {"none", Transfer},
    {"interrupted", Interrupted},
    {"count-failed", ConnectFailed},
    {"no-mouse", NoMouse},
    {"several-mice", SeveralMice},
    {"pipes-not-opened", ConnectFailed},
    {"no-version", Transfer},
    {"not-writeable", Refused},
    {"write-query-failed", Transfer},
    {"initialisation-failed", Transfer},
    {"initialisation-refused", Refused},
    {"write-init-failed", Transfer},
    {"chunk-short", Transfer},
    {"chunk-failed", Transfer},
    {"ack-short", Transfer},
    {"ack-empty", Transfer},
    {"ack-unread", Transfer},
    {"update-command-failed", Transfer},
    {"version-mismatch", VersionMismatch},
};

// Ties the row count to the last enumerator: VersionMismatch is 18, so 19 rows are needed. Two
// swapped rows would still pass, so a new Problem needs its row at the same position, and
// VersionMismatch has to stay last.
static_assert(std::size(kProblems) == static_cast<size_t>(Problem::VersionMismatch) + 1);

}  // namespace

FailureCause CauseOf(Problem problem)
{
    return kProblems[static_cast<size_t>(problem)].cause;
}

const char* ProblemKey(Problem problem)
{
    return kProblems[static_cast<size_t>(problem)].key;
}
