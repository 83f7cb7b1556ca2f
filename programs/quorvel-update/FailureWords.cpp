#include "programs/quorvel-update/Words.h"

namespace {

// Stands in mid-sentence in several texts, after a colon and often before ", then ...", so it has
// no capital and no full stop.
const std::string kReplug = "unplug it, plug it in again in update mode";
// Must stay below kReplug: strings at namespace scope are constructed in the order of their
// definitions, and this one copies the other.
const std::string kLeftWhileWriting = "if an update stopped while writing to the mouse, it takes everything as image "
                                      "data and answers no query until it is unplugged: " + kReplug;

}  // namespace

// The library's own message wins. The hint about blocking mode appears only when that message is
// empty and the facts say the mode is why. Callers test for an empty result and then print no
// line.
std::string DetailText(const StepFailure& failure, const FailureFacts& facts)
{
    if (!failure.libraryMessage.empty()) {
        return "library message: " + failure.libraryMessage;
    }
    if (facts.unrecordedInBlocking) {
        return "in blocking mode the library records no message for a failed transfer; "
               "run without --blocking (the default overlapped mode) to see the system's reason";
    }
    return {};
}

std::string MouseStateText(const StepFailure& failure, const FailureFacts& facts, const std::string& oldVersion,
                           const std::string& imageVersion)
{
    const FailureAdvice decided = Decide(failure, facts);
    const std::string old = oldVersion.empty() ? "" : " (version " + oldVersion + ")";
    const std::string again = ", then run the update again";
    std::string holds;
    switch (decided.mouse) {
    case MouseAfter::Untouched: holds = "nothing was written: the mouse keeps its firmware" + old; break;
    case MouseAfter::Unanswered: holds = "nothing was written"; break;
    case MouseAfter::TakingData: holds = "the mouse keeps its old firmware" + old; break;
    case MouseAfter::NotCommitted:
        holds = "every chunk was sent, but the mouse was not told to commit the image: it keeps its old firmware" + old;
        break;
    case MouseAfter::MayHaveCommitted:
        holds = "the mouse may have committed the new firmware (version " + imageVersion +
                ") or may still run the old one" + old;
        break;
    case MouseAfter::KeptItsFirmware:
        holds = "the mouse did not take the image and keeps the firmware it reports";
        break;
    }
    switch (decided.advice) {
    case Advice::None: break;
    case Advice::UnplugOtherMice:
        return "nothing was written: unplug the other mice in update mode, or take them out of it, and run the "
               "update again";
    case Advice::RunAgain:
        return holds + "; run the update again" + (decided.mouse == MouseAfter::Untouched ? " to write the image" : "");
    case Advice::CheckMouse: return holds + "; check that it is plugged in and in update mode" + again;
    case Advice::PlugInAgain: return holds + "; plug it in again in update mode" + again;
    case Advice::Replug:
        return decided.mouse == MouseAfter::Unanswered
                   ? holds + "; " + kLeftWhileWriting + again
                   : holds + ", but takes everything sent to it as image data and answers no query until it is "
                             "unplugged: " + kReplug + again;
    case Advice::ReplugAndReadVersion:
        return holds + ": " + kReplug + ", then run 'quorvel-update info' to see which; if it does not report " +
               imageVersion + ", run the update again";
    case Advice::CheckImage:
        return holds + "; run the update again, and if it fails the same way, the image may not suit this mouse";
    }
    return {};
}

std::string InfoAdviceText(const StepFailure& failure, const FailureFacts& facts)
{
    switch (Decide(failure, facts).advice) {
    case Advice::Replug: return kLeftWhileWriting + ", then run the command again";
    case Advice::PlugInAgain: return "plug it in again in update mode, then run the command again";
    default: break;
    }
    return {};
}

// Uses StepDescription without a chunk count, and passes an empty image version, because info has
// no image.
std::string InfoFailureText(const StepFailure& failure, const FailureFacts& facts)
{
    return "info failed at step " + std::to_string(FactsOf(failure.step).number) + ", " +
           StepDescription(failure.step) + ": " + FailureText(failure, facts, "");
}

std::string StopNoticeText(StopCause cause, UpdatePhase phase)
{
    const bool committing = phase == UpdatePhase::Checking;
    std::string asked;
    std::string again = "Ctrl-C again";
    switch (cause) {
    case StopCause::Break: again = "Ctrl-Break again"; break;
    case StopCause::Terminate:
        asked = "asked to end (SIGTERM): ";
        again = "a second SIGTERM or Ctrl-C";
        break;
    case StopCause::HangUp: asked = "the terminal closed: "; break;
    case StopCause::None:
    case StopCause::Interrupt: break;
    }
    const std::string what = committing                       ? "the mouse is taking the new firmware: its check ends the update"
                             : phase == UpdatePhase::Writing ? "stopping before the next chunk"
                                                             : "stopping before the next step";
    // Nobody is left to ask twice.
    if (cause == StopCause::HangUp) {
        return asked + what;
    }
    return asked + what + (committing ? ", and " + again + " does not end it sooner" : "; " + again + " ends at once");
}

std::string EndedAtOnceText(UpdateStep step)
{
    switch (FactsOf(step).ifFailed) {
    case MouseAfter::Untouched:
    case MouseAfter::Unanswered:
        return "ended at once: nothing was written, the mouse keeps its firmware; run the update again";
    case MouseAfter::TakingData:
        return "ended at once while writing: the mouse keeps its old firmware, but takes everything sent to it as "
               "image data and answers no query until it is unplugged: " + kReplug + ", then run the update again";
    case MouseAfter::NotCommitted:
    case MouseAfter::MayHaveCommitted:
    case MouseAfter::KeptItsFirmware: break;
    }
    return {};
}
