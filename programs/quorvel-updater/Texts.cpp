#include "programs/quorvel-updater/Texts.h"

#include <cstdio>
#include <iterator>
#include <vector>

#include "programs/core/FailureAdvice.h"
#include "programs/quorvel-update/ReportWords.h"

namespace {

using enum WindowText;

std::string Version(double version)
{
    return VersionAsShown(version, "");
}

std::string Number(size_t value)
{
    return std::to_string(value);
}

// "2", "1.5", "1,5": seconds for a unit symbol, which takes no plural.
std::string Seconds(unsigned milliseconds, WindowLanguage in)
{
    return DecimalIn(in, milliseconds / 1000.0, milliseconds % 1000 ? 1 : 0);
}

// A text of the system's or of a check, shown inside a sentence of ours:
// without the full stop of its own.
std::string Detail(std::string text)
{
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

std::string FileName(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A full-width stop (U+3002) or comma (U+FF0C) ends a Japanese or Chinese
// sentence with its own space: the next one follows without another.
bool EndsFullWidth(const std::string& text)
{
    return text.ends_with("\u3002") || text.ends_with("\uff0c");
}

// Sentences one after another, on one line or on lines of their own.
std::string Join(const std::vector<std::string>& sentences, const char* between)
{
    std::string text;
    for (const std::string& sentence : sentences) {
        if (!sentence.empty()) {
            const bool adjoining = text.empty() || (std::string(between) == " " && EndsFullWidth(text));
            text += (adjoining ? "" : between) + sentence;
        }
    }
    return text;
}

// In the order of UpdateStep.
constexpr WindowText kStepTexts[] = {StepConnect, StepReadVersion, StepQueryWriteable, StepInitialise,
                                     StepInitWrite, StepWriteChunk, StepReadChunkAck, StepUpdate,
                                     StepReadUpdateAck, StepReadNewVersion, StepCheckNewVersion};
constexpr WindowText kWhereTexts[] = {AtConnect, AtReadVersion, AtQueryWriteable, AtInitialise,
                                      AtInitWrite, AtWriteChunk, AtReadChunkAck, AtUpdate,
                                      AtReadUpdateAck, AtReadNewVersion, AtCheckNewVersion};
static_assert(std::size(kStepTexts) == static_cast<size_t>(UpdateStep::CheckNewVersion) + 1);
static_assert(std::size(kWhereTexts) == std::size(kStepTexts));

std::string ReasonSentence(const FailureAdvice& decided, const FailureFacts& facts, WindowLanguage in)
{
    switch (decided.reason) {
    case TransferReason::WaitTimedOut:
        return SayIn(in, facts.writing ? WaitTimedOutWriting : WaitTimedOutReading, {Seconds(facts.waitedMs, in)});
    case TransferReason::DriverTimedOut:
        return SayIn(in, facts.writing ? DriverTimedOutWriting : DriverTimedOutReading);
    case TransferReason::Disconnected: return SayIn(in, Disconnected);
    case TransferReason::Damaged: return SayIn(in, Damaged);
    case TransferReason::DeviceFailure: return SayIn(in, DeviceFailure);
    case TransferReason::Cancelled: return SayIn(in, Cancelled);
    case TransferReason::NoPipes: return SayIn(in, NoPipes);
    case TransferReason::AccessDenied: return SayIn(in, AccessDenied);
    case TransferReason::None:
    case TransferReason::Unknown: break;
    }
    return {};
}

std::string ProblemSentence(const StepFailure& failure, const FailureAdvice& decided, const std::string& imageVersion,
                            WindowLanguage in)
{
    const std::string moved = NumberIn(in, failure.moved);
    const std::string asked = NumberIn(in, failure.asked);
    switch (decided.problem) {
    case Problem::None:
    case Problem::Interrupted: break;
    case Problem::CountFailed: return SayIn(in, CountFailed);
    case Problem::NoMouse: return SayIn(in, NoMouseConnected);
    case Problem::SeveralMice: return SayCountedIn(in, SeveralMice, failure.devices, {Number(failure.devices)});
    case Problem::PipesNotOpened: return SayIn(in, PipesNotOpened);
    case Problem::NoVersion: return SayIn(in, decided.readBack ? NoNewVersion : NoVersion);
    case Problem::NotWriteable: return SayIn(in, NotWriteable);
    case Problem::WriteQueryFailed: return SayIn(in, WriteQueryFailed);
    case Problem::InitialisationFailed: return SayIn(in, InitialisationFailed);
    case Problem::InitialisationRefused: return SayIn(in, InitialisationRefused, {std::to_string(failure.answer)});
    case Problem::WriteInitFailed: return SayCountedIn(in, WriteInitFailed, failure.asked, {moved, asked});
    case Problem::ChunkShort: return SayCountedIn(in, ChunkShort, failure.asked, {moved, asked});
    case Problem::ChunkFailed: return SayCountedIn(in, ChunkFailed, failure.asked, {asked});
    case Problem::AckShort: return SayCountedIn(in, AckShort, failure.asked, {moved, asked});
    case Problem::AckEmpty: return SayIn(in, AckEmpty);
    case Problem::AckUnread: return SayIn(in, AckUnread);
    case Problem::UpdateCommandFailed: return SayCountedIn(in, UpdateCommandFailed, failure.asked, {moved, asked});
    case Problem::VersionMismatch:
        return SayIn(in, VersionMismatch, {VersionAsShown(failure.reportedVersion, imageVersion), imageVersion});
    }
    return {};
}

std::string FailureSentence(const StepFailure& failure, const FailureFacts& facts, const std::string& imageVersion,
                            WindowLanguage in)
{
    const FailureAdvice decided = Decide(failure, facts);
    const std::string reason = ReasonSentence(decided, facts, in);
    return reason.empty() ? ProblemSentence(failure, decided, imageVersion, in) : reason;
}

// A refused file in one plain sentence: damaged, or never firmware for this mouse.
std::string RefusedFileText(const ImageFault& fault, const std::string& name, WindowLanguage in)
{
    switch (fault.defect) {
    case ImageDefect::BadRecord:
    case ImageDefect::BadChecksum: return SayIn(in, ImageDamaged, {name});
    case ImageDefect::Unreadable: return SayIn(in, ImageUnreadable, {Detail(fault.systemText)});
    default: break;
    }
    return SayIn(in, ImageNotFirmware, {name});
}

std::string LibraryText(const LibraryLoad& load, WindowLanguage in)
{
    return load.defect == LoadDefect::NoExport ? SayIn(in, LibraryNoExport, {load.missing})
                                               : SayIn(in, LibraryNotLoaded, {load.path, Detail(load.systemText)});
}

std::string ImageProblemText(const LoadedImage& loaded, const std::string& name, WindowLanguage in)
{
    switch (loaded.problem) {
    case ImageProblem::Refused:
    case ImageProblem::Unreadable:
        return name.empty() ? SayIn(in, ImageRefusedEmbedded) : RefusedFileText(loaded.fault, name, in);
    case ImageProblem::EmbeddedUnreadable:
        return loaded.exported.systemText.empty() ? SayIn(in, EmbeddedNotExported)
                                                  : SayIn(in, EmbeddedUnreadable, {Detail(loaded.exported.systemText)});
    case ImageProblem::Setup: return LibraryText(loaded.library, in);
    case ImageProblem::None: break;
    }
    return {};
}

// What is wrong with a refused file, where in it, with its numbers; a
// record's own problem as the parser says it.
std::string FaultDetail(const ImageFault& fault)
{
    const std::string& name = fault.name;
    const SRecordError& record = fault.record;
    char expected[8];
    char stated[8];
    std::snprintf(expected, sizeof expected, "0x%02X", record.expected);
    std::snprintf(stated, sizeof stated, "0x%02X", record.stated);
    switch (fault.defect) {
    case ImageDefect::None: break;
    case ImageDefect::Unreadable: return name + ": " + Detail(fault.systemText);
    case ImageDefect::TooLarge:
        return SayCounted(DetailTooLarge, kMaximumImageBytes, {name, NumberIn(SpokenLanguage(), kMaximumImageBytes)});
    case ImageDefect::NotAnImage:
    case ImageDefect::BadRecord: return Say(DetailRecord, {name, Number(fault.line), SRecordErrorText(record)});
    case ImageDefect::BadChecksum: return Say(DetailChecksum, {name, Number(fault.line), expected, stated});
    case ImageDefect::NoHeaderVersion: return Say(DetailNoVersion, {name});
    case ImageDefect::VersionNotNumber: return Say(DetailVersion, {name, fault.version});
    }
    return {};
}

std::string WhereSentence(const FlashReport& report, WindowText frame, WindowLanguage in)
{
    const StepFailure& failure = report.failure;
    const std::string where =
        SayIn(in, kWhereTexts[static_cast<size_t>(failure.step)], {Number(failure.chunk), Number(report.chunks)});
    return SayIn(in, frame, {Number(FactsOf(failure.step).number), Number(kStepNumbers), where});
}

std::string Message(const FlashReport& report, WindowLanguage in)
{
    if (report.imageProblem != ImageProblem::None) {
        LoadedImage loaded;
        loaded.problem = report.imageProblem;
        loaded.detail = report.imageDetail;
        loaded.library = report.library;
        loaded.fault = report.imageFault;
        loaded.exported = report.exported;
        return ImageProblemText(loaded, FileName(report.imagePath), in);
    }
    switch (report.outcome) {
    case UpdateOutcome::Updated: return SayIn(in, Updated, {report.oldVersion, report.newVersion});
    case UpdateOutcome::Unverified: return SayIn(in, Unverified, {report.oldVersion});
    // The mouse is no longer the one the window asked about.
    case UpdateOutcome::SameVersion:
    case UpdateOutcome::OlderVersion: return SayIn(in, VersionChanged, {report.oldVersion});
    case UpdateOutcome::Interrupted:
        // Chunks after the first: the step is under way.
        return report.failure.chunk > 1
                   ? SayIn(in, StoppedDuringChunks,
                           {Number(FactsOf(report.failure.step).number), Number(kStepNumbers),
                            Number(report.failure.chunk), Number(report.chunks)})
                   : WhereSentence(report, StoppedBefore, in);
    case UpdateOutcome::Failed:
        return Join({WhereSentence(report, FailedAt, in),
                     FailureSentence(report.failure, report.facts, report.imageVersion, in)},
                    " ");
    case UpdateOutcome::DryRun: break;
    }
    return {};
}

// `miceAfter`: as counted once it ended, -1 when not counted.
std::string State(const FlashReport& report, int miceAfter, WindowLanguage in)
{
    if (!report.stepped) {
        return {};
    }
    const std::string& old = report.oldVersion;
    // The window updates only a mouse that it has found.
    const FailureAdvice decided = Decide(report.failure, report.facts, {.foundBefore = true, .after = miceAfter});
    const bool written = decided.mouse != MouseAfter::Untouched && decided.mouse != MouseAfter::Unanswered;
    const std::string nothing = old.empty() ? SayIn(in, NothingWritten) : SayIn(in, NothingWrittenVersion, {old});
    switch (decided.advice) {
    case Advice::None: break;
    case Advice::UnplugOtherMice: return SayIn(in, SeveralMiceState);
    case Advice::RunAgain:
        return decided.mouse == MouseAfter::NotCommitted ? SayIn(in, NotCommittedState, {old})
                                                          : Join({nothing, SayIn(in, RetryWhenReady)}, " ");
    case Advice::CheckMouse: return Join({nothing, SayIn(in, CheckAndRetry)}, " ");
    case Advice::Replug:
        return decided.mouse == MouseAfter::TakingData ? SayIn(in, TakingDataState, {old})
                                                        : Join({nothing, SayIn(in, ReplugAndRestart)}, " ");
    case Advice::PlugInAgain:
        return Join({written ? SayIn(in, KeepsOldFirmware, {old}) : nothing, SayIn(in, PlugInAndRestart)}, " ");
    case Advice::ReplugAndReadVersion: return SayIn(in, MayHaveCommittedState, {report.imageVersion, old});
    case Advice::CheckImage: return SayIn(in, KeptItsFirmwareState);
    }
    return {};
}

}  // namespace

std::string ReportStateText(const FinishedUpdate& finished)
{
    return State(finished.report, finished.miceAfter, WindowLanguage::English);
}

JsonLine CopiedReport(const FinishedUpdate& finished)
{
    return FlashDocument(finished.report, FlashMessageText(finished.report), ReportStateText(finished));
}

std::string DriverAdviceText(bool wow64)
{
    return Say(wow64 ? DriverAdviceWow64 : DriverAdvice);
}

bool DriverMayBeMissing(const SearchResult& found)
{
    return found.error == ErrorCode::NoMouse ||
           (found.error != ErrorCode::None && !found.info.ok && CauseOf(found.info.failure.problem) == FailureCause::ConnectFailed);
}

std::string MouseText(const SearchResult& found)
{
    const std::string version = found.info.version > 0 ? Version(found.info.version) : "";
    switch (found.error) {
    case ErrorCode::None: return Say(MouseReady, {version});
    case ErrorCode::NoMouse: return Say(NoMouse);
    case ErrorCode::SeveralMice: return SayCounted(SeveralMice, found.info.devices, {Number(found.info.devices)});
    case ErrorCode::Refused: return Say(MouseNotWriteable, {version});
    case ErrorCode::LibraryMissing: return LibraryText(found.loader, SpokenLanguage());
    default: break;
    }
    const StepFailure& failure = found.info.failure;
    // The version read, the write query failed: what failed, why, and the
    // firmware the mouse answered with.
    const FailureAdvice decided = Decide(failure, found.facts);
    const WindowLanguage spoken = SpokenLanguage();
    const bool queried = failure.step == UpdateStep::QueryWriteable;
    const std::string unread =
        queried ? Join({ProblemSentence(failure, decided, "", spoken), ReasonSentence(decided, found.facts, spoken),
                        Say(NothingWrittenVersion, {version})},
                       " ")
                : Join({Say(MouseUnread), FailureSentence(failure, found.facts, "", spoken)}, " ");
    switch (decided.advice) {
    case Advice::PlugInAgain: return Join({unread, Say(PlugInAndRestart)}, "\r\n");
    case Advice::Replug: return Join({unread, Say(ReplugAndRestart)}, "\r\n");
    default: break;
    }
    return Join({unread, Say(PressRetry)}, "\r\n");
}

std::string ImageText(const LoadedImage& loaded, const std::string& path)
{
    const std::string name = FileName(path);
    if (loaded.problem != ImageProblem::None) {
        return ImageProblemText(loaded, name, SpokenLanguage());
    }
    const FirmwareImage& image = loaded.image;
    return name.empty() ? Say(ImageGoodEmbedded, {image.version}) : Say(ImageGoodFile, {name, image.version});
}

std::string ConfirmationText(const std::string& mouseVersion, const FirmwareImage& image)
{
    const double mouse = VersionNumber(mouseVersion);
    if (mouse == image.versionNumber) {
        return Say(ConfirmReinstall, {mouseVersion, image.version});
    }
    if (mouse > image.versionNumber) {
        return Say(ConfirmOlder, {image.version, mouseVersion});
    }
    return {};
}

std::string StepText(UpdateStep step)
{
    return Say(StepProgress, {Number(FactsOf(step).number), Number(kStepNumbers),
                              Say(kStepTexts[static_cast<size_t>(step)])});
}

std::string PhaseText(UpdateStep step)
{
    switch (FactsOf(step).phase) {
    case UpdatePhase::Preparing: break;
    case UpdatePhase::Writing: return Say(PhaseWriting);
    case UpdatePhase::Checking: return Say(PhaseChecking);
    }
    return Say(PhasePreparing);
}

std::string PercentText(unsigned percent, long long msLeft)
{
    const std::string done = Number(percent);
    if (msLeft < 0) {
        return Say(PercentDone, {done});
    }
    // Whole seconds below two minutes, then whole minutes, rounded up.
    const long long seconds = (msLeft + 999) / 1000;
    return seconds < 120 ? Say(PercentSecondsLeft, {done, Number(static_cast<size_t>(seconds))})
                         : Say(PercentMinutesLeft, {done, Number(static_cast<size_t>((seconds + 59) / 60))});
}

std::string VerdictText(double mouseVersion, const FirmwareImage& image)
{
    const std::string mouse = VersionAsShown(mouseVersion, image.version);
    if (mouseVersion < image.versionNumber) {
        return Say(VerdictAvailable, {mouse, image.version});
    }
    return mouseVersion == image.versionNumber ? Say(VerdictUpToDate, {mouse}) : Say(VerdictNewer, {mouse, image.version});
}

std::string ProgressText(size_t bytesSent, size_t totalBytes, unsigned chunk, unsigned chunks)
{
    const WindowLanguage spoken = SpokenLanguage();
    return SayCounted(Bytes, totalBytes,
                      {NumberIn(spoken, bytesSent), NumberIn(spoken, totalBytes), Number(chunk), Number(chunks)});
}

std::string EndText(const FinishedUpdate& finished)
{
    // The report keeps English; the window says it in its own language.
    const FlashReport& report = finished.report;
    std::string headline = Message(report, SpokenLanguage());
    if (report.imageProblem == ImageProblem::None) {
        switch (report.outcome) {
        case UpdateOutcome::Updated: headline = Say(UpdatedTo, {report.newVersion}); break;
        case UpdateOutcome::Interrupted: headline = Say(EndStopped); break;
        case UpdateOutcome::Failed: headline = Say(EndFailed); break;
        default: break;
        }
    }
    return Join({headline, State(report, finished.miceAfter, SpokenLanguage())}, "\r\n");
}

std::string DetailsText(const FinishedUpdate& finished)
{
    const FlashReport& report = finished.report;
    const std::string& library = report.failure.libraryMessage;
    const std::string transfer =
        report.bytesSent ? ProgressText(report.bytesSent, report.imageBytes,
                                     static_cast<unsigned>((report.bytesSent + kWriteUnit - 1) / kWriteUnit), report.chunks)
                      : "";
    const std::string said = !report.stepped     ? Say(NoFailure)
                             : library.empty() ? Say(NoLibraryMessage)
                                               : Say(LibraryMessage, {library});
    return Join({Message(report, SpokenLanguage()), FaultDetail(report.imageFault), transfer, said}, "\r\n");
}

std::string ImageDetailsText(const LoadedImage& loaded)
{
    return FaultDetail(loaded.fault);
}
