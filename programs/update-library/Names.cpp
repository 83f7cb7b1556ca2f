// The identifiers' stable names, and the numbers of the C interface held to
// the core's own enums: a core enum that gains or moves a value fails here.
#include <iterator>

#include "include/quorvel-update.h"
#include "programs/core/FailureFacts.h"

namespace {

template <typename Core, typename C>
constexpr bool Same(Core core, C c)
{
    return static_cast<int>(core) == static_cast<int>(c);
}

static_assert(Same(ErrorCode::None, QvUpdateErrorNone) && Same(ErrorCode::ImageRefused, QvUpdateErrorImageRefused) &&
              Same(ErrorCode::NoMouse, QvUpdateErrorNoMouse) && Same(ErrorCode::Timeout, QvUpdateErrorTimeout) &&
              Same(ErrorCode::VersionMismatch, QvUpdateErrorVersionMismatch) &&
              Same(ErrorCode::Interrupted, QvUpdateErrorInterrupted) &&
              Same(ErrorCode::LibraryMissing, QvUpdateErrorLibraryMissing));
static_assert(Same(UpdateStep::Connect, QvUpdateStepConnect) && Same(UpdateStep::WriteChunk, QvUpdateStepWriteChunk) &&
              Same(UpdateStep::CheckNewVersion, QvUpdateStepCheckNewVersion));
static_assert(Same(Problem::None, QvUpdateProblemNone) && Same(Problem::SeveralMice, QvUpdateProblemSeveralMice) &&
              Same(Problem::ChunkShort, QvUpdateProblemChunkShort) &&
              Same(Problem::VersionMismatch, QvUpdateProblemVersionMismatch));
static_assert(Same(TransferReason::None, QvUpdateReasonNone) &&
              Same(TransferReason::Disconnected, QvUpdateReasonDisconnected) &&
              Same(TransferReason::Unknown, QvUpdateReasonUnknown));
static_assert(Same(MouseAfter::Untouched, QvUpdateMouseUntouched) &&
              Same(MouseAfter::TakingData, QvUpdateMouseTakingData) &&
              Same(MouseAfter::KeptItsFirmware, QvUpdateMouseKeptItsFirmware));

// In the order of each enum of the header.
const char* const kEnds[] = {"updated", "unverified", "dry-run", "same-version", "older-version", "failed", "stopped",
                             "not-run"};
const char* const kReasons[] = {"none", "wait-timed-out", "driver-timed-out", "disconnected", "damaged",
                                "device-failure", "cancelled", "no-pipes", "access-denied", "unknown"};
const char* const kMouseStates[] = {"untouched", "unanswered", "taking-data", "not-committed", "may-have-committed",
                                    "kept-its-firmware"};
const char* const kAdvice[] = {"none", "run-again", "check-mouse", "replug", "plug-in-again",
                               "replug-and-read-version", "unplug-other-mice", "check-image", "allow-reinstall",
                               "allow-older", "other-image"};
static_assert(std::size(kEnds) == QvUpdateEndNotRun + 1);
static_assert(std::size(kReasons) == QvUpdateReasonUnknown + 1);
static_assert(std::size(kMouseStates) == QvUpdateMouseKeptItsFirmware + 1);
static_assert(std::size(kAdvice) == QvUpdateAdviceOtherImage + 1);

template <size_t N>
const char* Entry(const char* const (&table)[N], int value)
{
    return value >= 0 && static_cast<size_t>(value) < N ? table[value] : nullptr;
}

}  // namespace

extern "C" QVUPDATE_API const char* QVUPDATE_CALL QvUpdateName(int kind, int value)
{
    switch (kind) {
    case QvUpdateKindError:
        if (value == QvUpdateErrorNone) {
            return "none";
        }
        return value > 0 && value <= QvUpdateErrorLibraryMissing ? ErrorKey(static_cast<ErrorCode>(value)) : nullptr;
    case QvUpdateKindEnd: return Entry(kEnds, value);
    case QvUpdateKindStep:
        return value >= 0 && value <= QvUpdateStepCheckNewVersion ? FactsOf(static_cast<UpdateStep>(value)).key
                                                                   : nullptr;
    case QvUpdateKindProblem:
        return value >= 0 && value <= QvUpdateProblemVersionMismatch ? ProblemKey(static_cast<Problem>(value))
                                                                      : nullptr;
    case QvUpdateKindReason: return Entry(kReasons, value);
    case QvUpdateKindMouseState: return Entry(kMouseStates, value);
    case QvUpdateKindAdvice: return Entry(kAdvice, value);
    }
    return nullptr;
}
