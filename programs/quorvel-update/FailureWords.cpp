#include <cstdio>

#include "programs/quorvel-update/Words.h"

namespace {

std::string Of(unsigned part, unsigned whole)
{
    return std::to_string(part) + " of " + std::to_string(whole);
}

const std::string kReplug = "unplug it, plug it in again in update mode";
const std::string kLeftWhileWriting = "if an update stopped while writing to the mouse, it takes everything as image "
                                      "data and answers no query until it is unplugged: " + kReplug;

// "2 s", "1.5 s".
std::string Seconds(unsigned milliseconds)
{
    char text[32];
    if (milliseconds % 1000 == 0) {
        std::snprintf(text, sizeof text, "%u s", milliseconds / 1000);
    } else {
        std::snprintf(text, sizeof text, "%.1f s", milliseconds / 1000.0);
    }
    return text;
}

std::string ProblemText(const StepFailure& failure, const FailureAdvice& decided, const std::string& imageVersion)
{
    switch (decided.problem) {
    case Problem::None: break;
    case Problem::Interrupted: return "interrupted";
    case Problem::CountFailed: return "counting the devices failed";
    case Problem::NoMouse: return "no mouse in update mode is connected";
    case Problem::SeveralMice:
        return std::to_string(failure.devices) + " mice in update mode: connect only the one to update";
    case Problem::PipesNotOpened: return "the mouse was found but its pipes could not be opened";
    case Problem::NoVersion:
        return decided.readBack ? "the mouse reported no firmware version after the update"
                                : "the mouse reported no firmware version";
    case Problem::NotWriteable: return "the mouse does not take firmware writes";
    case Problem::WriteQueryFailed: return "the write query failed";
    case Problem::InitialisationFailed: return "the initialisation could not be sent or answered";
    case Problem::InitialisationRefused:
        return "the mouse answered " + std::to_string(failure.answer) + " to the initialisation, not 1 (ready)";
    case Problem::WriteInitFailed:
        return "sending the write initialisation failed (" + Of(failure.moved, failure.asked) + " bytes sent)";
    case Problem::ChunkShort: return "the mouse took only " + Of(failure.moved, failure.asked) + " bytes";
    case Problem::ChunkFailed: return "the write of " + std::to_string(failure.asked) + " bytes failed";
    case Problem::AckShort: return "the acknowledgement brought " + Of(failure.moved, failure.asked) + " bytes";
    case Problem::AckEmpty: return "the acknowledgement was an empty transfer";
    case Problem::AckUnread: return "the acknowledgement could not be read";
    case Problem::UpdateCommandFailed:
        return "sending the update command failed (" + Of(failure.moved, failure.asked) + " bytes sent)";
    case Problem::VersionMismatch:
        return "the mouse reports version " + VersionAsShown(failure.reportedVersion, imageVersion) +
               ", the image is version " + imageVersion;
    }
    return "?";
}

// The reason in the words of a mouse; empty where the problem says more.
std::string ReasonText(const FailureAdvice& decided, const FailureFacts& facts)
{
    const bool reading = !facts.writing;
    switch (decided.reason) {
    case TransferReason::WaitTimedOut:
        return (reading ? "the mouse did not answer within " : "the mouse did not take the data within ") +
               Seconds(facts.waitedMs);
    case TransferReason::DriverTimedOut:
        return reading ? "the mouse did not answer within the driver's time limit"
                       : "the mouse did not take the data within the driver's time limit";
    case TransferReason::Disconnected: return "the mouse was disconnected";
    case TransferReason::Damaged: return "the data was damaged on the way (CRC error)";
    case TransferReason::DeviceFailure: return "the mouse or its driver reported a failure";
    case TransferReason::Cancelled: return "the transfer was cancelled";
    case TransferReason::NoPipes: return "the mouse's pipes were not found (is its driver installed?)";
    case TransferReason::AccessDenied: return "access to the mouse was denied";
    case TransferReason::None:
    case TransferReason::Unknown: break;
    }
    return {};
}

}  // namespace

std::string StepDescription(UpdateStep step)
{
    switch (step) {
    case UpdateStep::Connect: return "connecting to the mouse";
    case UpdateStep::ReadVersion: return "reading the firmware version";
    case UpdateStep::QueryWriteable: return "asking whether the mouse takes firmware writes";
    case UpdateStep::Initialise: return "initialising the update";
    case UpdateStep::InitWrite: return "initialising the write";
    case UpdateStep::WriteChunk: return "writing chunk";
    case UpdateStep::ReadChunkAck: return "reading the acknowledgement of chunk";
    case UpdateStep::Update: return "sending the update command";
    case UpdateStep::ReadUpdateAck: return "reading the acknowledgement of the update";
    case UpdateStep::ReadNewVersion: return "reading the new firmware version";
    case UpdateStep::CheckNewVersion: return "checking the new firmware version";
    }
    return "?";
}

std::string WhereText(const StepFailure& failure, unsigned chunks)
{
    std::string text =
        "step " + std::to_string(FactsOf(failure.step).number) + ", " + StepDescription(failure.step);
    if (failure.chunk) {
        text += " " + Of(failure.chunk, chunks);
    }
    return text;
}

std::string StoppedWhereText(const StepFailure& failure, unsigned chunks)
{
    // Chunks after the first: the step is under way.
    if (failure.chunk > 1) {
        return "during step " + std::to_string(FactsOf(failure.step).number) + ", before chunk " +
               Of(failure.chunk, chunks);
    }
    return "before " + WhereText(failure, chunks);
}

std::string FailureText(const StepFailure& failure, const FailureFacts& facts, const std::string& imageVersion)
{
    const FailureAdvice decided = Decide(failure, facts);
    const std::string reason = ReasonText(decided, facts);
    return reason.empty() ? ProblemText(failure, decided, imageVersion) : reason;
}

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

std::string InfoFailureText(const StepFailure& failure, const FailureFacts& facts)
{
    return "info failed at step " + std::to_string(FactsOf(failure.step).number) + ", " +
           StepDescription(failure.step) + ": " + FailureText(failure, facts, "");
}

std::string StopNoticeText(StopCause cause, bool committing)
{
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
    const std::string what = committing ? "the mouse is taking the new firmware: its check ends the update"
                                        : "stopping before the next chunk";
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
