#include "programs/core/Procedure.h"

#include <algorithm>

#include "programs/core/Utf8.h"

namespace {

// One step at a time: remembers the library's message as the step begins, so
// that a failure reports only a message the step itself recorded, never a
// stale one from an earlier call. Every step begins here, and so a stop is
// asked for where the step table says it is honoured, and nowhere else.
class Steps {
public:
    Steps(const QuorvelApi& api, const std::function<void(UpdateStep)>& onStep,
          const std::function<bool()>& stopRequested)
        : api_(api), onStep_(onStep), stopRequested_(stopRequested)
    {
    }

    // False when a stop was asked for before the step: nothing of it is sent.
    bool Begin(UpdateStep step, unsigned chunk = 0)
    {
        step_ = step;
        chunk_ = chunk;
        if (FactsOf(step).stopPoint && stopRequested_ && stopRequested_()) {
            stopped_ = true;
            return false;
        }
        before_ = api_.GetLastErrorMessage();
        beforeText_ = Utf8FromUtf16(before_);
        if (onStep_ && chunk <= 1) {
            onStep_(step);
        }
        return true;
    }

    bool Stopped() const { return stopped_; }

    // Where the stop came, before the step that did not begin.
    StepFailure Stop() const
    {
        StepFailure failure;
        failure.step = step_;
        failure.chunk = chunk_;
        failure.problem = Problem::Interrupted;
        return failure;
    }

    // To be called before the next Begin, which would replace the step, the chunk and the
    // remembered message. `moved` and `asked` are byte counts, 0 where none apply.
    StepFailure Fail(Problem problem, unsigned moved = 0, unsigned asked = 0) const
    {
        StepFailure failure;
        failure.step = step_;
        failure.chunk = chunk_;
        failure.problem = problem;
        failure.moved = moved;
        failure.asked = asked;
        failure.libraryMessage = NewMessage();
        return failure;
    }

    // The message recorded since the step began, or empty.
    std::string NewMessage() const
    {
        const QUORVEL_WCHAR* now = api_.GetLastErrorMessage();
        if (!now) {
            return {};
        }
        // A library may keep its message in one buffer: a new text there is new too.
        std::string message = Utf8FromUtf16(now);
        // Old only if both address and text are unchanged. The text was copied in Begin because
        // the buffer behind the pointer may have been overwritten since.
        if (now == before_ && message == beforeText_) {
            return {};
        }
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
            message.pop_back();
        }
        return message;
    }

private:
    const QuorvelApi& api_;
    const std::function<void(UpdateStep)>& onStep_;
    const std::function<bool()>& stopRequested_;
    UpdateStep step_ = UpdateStep::Connect;
    unsigned chunk_ = 0;
    bool stopped_ = false;
    const QUORVEL_WCHAR* before_ = nullptr;
    std::string beforeText_;
};

// Step 1 in either mode, always counting first (the calling order the
// library expects): the count tells a missing mouse from closed pipes, and
// several mice from one.
bool Connect(const QuorvelApi& api, Steps& steps, bool blocking, bool refuseSeveral, int* devices,
             StepFailure* failure)
{
    if (!steps.Begin(UpdateStep::Connect)) {
        *failure = steps.Stop();
        return false;
    }
    *devices = api.QueryNumberOfDevices();
    if (*devices < 0) {
        *failure = steps.Fail(Problem::CountFailed);
        return false;
    }
    if (*devices == 0) {
        *failure = steps.Fail(Problem::NoMouse);
        return false;
    }
    // The library always opens the first: with two, nobody knows which one that is.
    if (*devices > 1 && refuseSeveral) {
        *failure = steps.Fail(Problem::SeveralMice);
        failure->devices = *devices;
        return false;
    }
    const int connected = blocking ? api.ConnectToTheDevice(0) : api.GetTheDevice();
    if (connected != 1) {
        *failure = steps.Fail(Problem::PipesNotOpened);
        return false;
    }
    return true;
}

bool ReadVersion(const QuorvelApi& api, Steps& steps, UpdateStep step, double* version,
                 StepFailure* failure)
{
    if (!steps.Begin(step)) {
        *failure = steps.Stop();
        return false;
    }
    *version = api.GetFirmwareVersion();
    if (!(*version > 0.0)) {
        *failure = steps.Fail(Problem::NoVersion);
        return false;
    }
    return true;
}

// Step 3. IsWriteable returns 0 both for a mouse that answers no and for a
// transfer that failed; only a message recorded during the step tells them
// apart (the query records one for either failure, in both modes).
Problem QueryWriteable(const QuorvelApi& api, Steps& steps, int* answer)
{
    if (!steps.Begin(UpdateStep::QueryWriteable)) {
        return Problem::Interrupted;
    }
    *answer = api.IsWriteable();
    if (*answer != 0) {
        return Problem::None;
    }
    return steps.NewMessage().empty() ? Problem::NotWriteable : Problem::WriteQueryFailed;
}

// One acknowledgement: its content never reaches the host, only its length.
bool ReadAck(const QuorvelApi& api, const Steps& steps, StepFailure* failure)
{
    QUORVEL_UINT32 count = 0;
    // Success needs both a non-zero return and exactly 12 bytes. Otherwise the count decides
    // first: 5 bytes are AckShort whatever the call returned; with none, a successful call is
    // AckEmpty and a failed one AckUnread.
    const int read = api.ReadFirmware(&count);
    if (read && count == kAckBytes) {
        return true;
    }
    *failure = steps.Fail(count != 0 ? Problem::AckShort : read ? Problem::AckEmpty : Problem::AckUnread, count,
                          kAckBytes);
    return false;
}

}  // namespace

UpdateResult RunUpdate(const QuorvelApi& api, const FirmwareImage& image, const UpdateOptions& options)
{
    UpdateResult result;
    const size_t size = image.bytes.size();
    result.chunks = static_cast<unsigned>((size + kWriteUnit - 1) / kWriteUnit);
    Steps steps(api, options.onStep, options.stopRequested);
    StepFailure& failure = result.failure;
    // `failure` holds where it ended: a stop before a step, or the step's failure.
    auto ended = [&] {
        result.outcome = steps.Stopped() ? UpdateOutcome::Interrupted : UpdateOutcome::Failed;
        return result;
    };
    auto fail = [&](StepFailure stepFailure) {
        failure = std::move(stepFailure);
        return ended();
    };
    auto stopped = [&] { return fail(steps.Stop()); };

    if (!Connect(api, steps, options.blocking, true, &result.devices, &failure) ||
        !ReadVersion(api, steps, UpdateStep::ReadVersion, &result.oldVersion, &failure)) {
        return ended();
    }
    // Only a version that changes proves a commit: the same one is refused
    // unless asked for, and then never called verified.
    const bool reinstall = result.oldVersion == image.versionNumber;
    if (reinstall && !options.allowReinstall) {
        result.outcome = UpdateOutcome::SameVersion;
        return result;
    }
    if (result.oldVersion > image.versionNumber && !options.allowOlder) {
        result.outcome = UpdateOutcome::OlderVersion;
        return result;
    }

    int writeable = 0;
    if (const Problem problem = QueryWriteable(api, steps, &writeable); problem != Problem::None) {
        return steps.Stopped() ? stopped() : fail(steps.Fail(problem));
    }
    if (options.dryRun) {
        result.outcome = UpdateOutcome::DryRun;
        return result;
    }

    if (!steps.Begin(UpdateStep::Initialise)) {
        return stopped();
    }
    const int answer = api.SendInitFWCommand(static_cast<int>(size), static_cast<int>(image.crc));
    if (answer != 1) {
        // 0 is also what a failed transfer returns; only a message tells them apart.
        const bool transfer = answer == 0 && !steps.NewMessage().empty();
        StepFailure refused = steps.Fail(transfer ? Problem::InitialisationFailed : Problem::InitialisationRefused);
        refused.answer = answer;
        return fail(std::move(refused));
    }

    if (!steps.Begin(UpdateStep::InitWrite)) {
        return stopped();
    }
    const QUORVEL_UINT32 announced = static_cast<QUORVEL_UINT32>(size);
    QUORVEL_UINT32 count = 0;
    if (!api.InitWriteFirmware(&announced, kWriteUnit, &count) || count != kAckBytes) {
        return fail(steps.Fail(Problem::WriteInitFailed, count, kAckBytes));
    }

    UpdateProgress progress{0, size, 0, result.chunks};
    for (size_t offset = 0; offset < size; offset += kWriteUnit) {
        const QUORVEL_UINT32 length = static_cast<QUORVEL_UINT32>(std::min<size_t>(kWriteUnit, size - offset));
        const unsigned chunk = progress.chunk + 1;
        if (!steps.Begin(UpdateStep::WriteChunk, chunk)) {
            return stopped();
        }
        count = 0;
        const int written = api.WriteFirmware(length, image.bytes.data() + offset, &count);
        if (!written || count != length) {
            return fail(steps.Fail(count != length && count != 0 ? Problem::ChunkShort : Problem::ChunkFailed, count,
                                   length));
        }
        if (!steps.Begin(UpdateStep::ReadChunkAck, chunk)) {
            return stopped();
        }
        if (!ReadAck(api, steps, &failure)) {
            return ended();
        }
        progress.chunk = chunk;
        progress.bytesSent = offset + length;
        result.bytesSent = progress.bytesSent;
        if (options.onChunk) {
            options.onChunk(progress);
        }
    }

    if (!steps.Begin(UpdateStep::Update)) {
        return stopped();
    }
    count = 0;
    if (!api.UpdateFirmware(&count) || count != kAckBytes) {
        return fail(steps.Fail(Problem::UpdateCommandFailed, count, kAckBytes));
    }
    if (!steps.Begin(UpdateStep::ReadUpdateAck)) {
        return stopped();
    }
    if (!ReadAck(api, steps, &failure)) {
        return ended();
    }

    if (!ReadVersion(api, steps, UpdateStep::ReadNewVersion, &result.newVersion, &failure)) {
        return ended();
    }
    if (!steps.Begin(UpdateStep::CheckNewVersion)) {
        return stopped();
    }
    if (result.newVersion != image.versionNumber) {
        StepFailure mismatch = steps.Fail(Problem::VersionMismatch);
        mismatch.reportedVersion = result.newVersion;
        return fail(std::move(mismatch));
    }
    result.outcome = reinstall ? UpdateOutcome::Unverified : UpdateOutcome::Updated;
    result.ok = result.outcome == UpdateOutcome::Updated;
    return result;
}

DeviceInfo ReadDeviceInfo(const QuorvelApi& api, bool blocking)
{
    DeviceInfo info;
    const std::function<void(UpdateStep)> none;
    const std::function<bool()> never;
    Steps steps(api, none, never);
    if (!Connect(api, steps, blocking, false, &info.devices, &info.failure) ||
        !ReadVersion(api, steps, UpdateStep::ReadVersion, &info.version, &info.failure)) {
        return info;
    }
    // A "no" is an answer; a failed query is a failure like any other step's.
    if (QueryWriteable(api, steps, &info.writeable) == Problem::WriteQueryFailed) {
        info.failure = steps.Fail(Problem::WriteQueryFailed);
        return info;
    }
    info.ok = true;
    return info;
}
