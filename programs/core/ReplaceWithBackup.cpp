// What each failure leaves is ReplaceFileW's documented return codes:
//   1175 ERROR_UNABLE_TO_REMOVE_REPLACED: both files keep their names;
//   1176 ERROR_UNABLE_TO_MOVE_REPLACEMENT: with a backup name both keep
//        their names; without one the replaced file no longer exists and
//        the replacement keeps its own name;
//   1177 ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the replacement keeps its own
//        name, and the replaced file is at the backup name;
//   any other code: both keep their names, and no backup exists.
// The steps below look at the names rather than trust the code alone: an
// outcome outside the documented ones still loses neither file.
#include "programs/core/ReplaceWithBackup.h"

ReplaceOutcome ReplaceWithBackup(const std::string& path, const std::string& replacement, const std::string& backup,
                                 const ReplaceCalls& calls)
{
    ReplaceOutcome outcome;
    outcome.error = calls.replace(path, replacement, backup);
    if (outcome.error == 0) {
        calls.remove(backup);
        return outcome;
    }
    outcome.text = calls.errorText(outcome.error);
    if (calls.exists(path)) {
        calls.remove(replacement);
        return outcome;
    }
    if (calls.exists(backup)) {
        if (calls.move(backup, path) == 0) {
            calls.remove(replacement);
            return outcome;
        }
        outcome.text += "; the file as it was is now " + backup + ", the new image " + replacement;
        return outcome;
    }
    // The replaced file is gone: the new image takes its name, as the
    // replace would have done.
    if (calls.move(replacement, path) == 0) {
        outcome = ReplaceOutcome{};
        return outcome;
    }
    outcome.text += "; the file as it was is gone, the new image is " + replacement;
    return outcome;
}
