#include "programs/core/Procedure.h"

#include <algorithm>

#include "programs/core/Utf8.h"

namespace {

// One step at a time: remembers the library's message as the step begins, so
// that a failure reports only a message the step itself recorded, never a
// stale one from an earlier call.
class Steps {
public:
    Steps(const QuorvelApi& api, const std::function<void(UpdateStep)>& onStep)
        : api_(api), onStep_(onStep)
    {
    }

    void Begin(UpdateStep step, unsigned chunk = 0)
    {
        step_ = step;
        chunk_ = chunk;
        before_ = api_.GetLastErrorMessage();
        beforeText_ = Utf8FromUtf16(before_);
        if (onStep_ && chunk <= 1) {
            onStep_(step);
        }
    }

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
    UpdateStep step_ = UpdateStep::Connect;
    unsigned chunk_ = 0;
    const QUORVEL_WCHAR* before_ = nullptr;
    std::string beforeText_;
};

// Step 1 in either mode, always counting first (the calling order the
// library expects): the count tells a missing mouse from closed pipes, and
// several mice from one.
bool Connect(const QuorvelApi& api, Steps& steps, bool blocking, bool refuseSeveral, int* devices,
             StepFailure* failure)
{
    steps.Begin(UpdateStep::Connect);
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
    steps.Begin(step);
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
    steps.Begin(UpdateStep::QueryWriteable);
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
    Steps steps(api, options.onStep);
    StepFailure& failure = result.failure;
    // Stops before `step` when asked to; nothing of the step has been sent.
    auto stopped = [&](UpdateStep step, unsigned chunk = 0) {
        if (!options.stopRequested || !options.stopRequested()) {
            return false;
        }
        result.outcome = UpdateOutcome::Interrupted;
        failure = StepFailure{};
        failure.step = step;
        failure.chunk = chunk;
        failure.problem = Problem::Interrupted;
        return true;
    };
    auto fail = [&](StepFailure stepFailure) {
        failure = std::move(stepFailure);
        result.outcome = UpdateOutcome::Failed;
        return result;
    };

    if (stopped(UpdateStep::Connect) ||
        !Connect(api, steps, options.blocking, true, &result.devices, &failure) ||
        stopped(UpdateStep::ReadVersion) ||
        !ReadVersion(api, steps, UpdateStep::ReadVersion, &result.oldVersion, &failure)) {
        return result;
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

    if (stopped(UpdateStep::QueryWriteable)) {
        return result;
    }
    int writeable = 0;
    if (const Problem problem = QueryWriteable(api, steps, &writeable); problem != Problem::None) {
        return fail(steps.Fail(problem));
    }
    if (options.dryRun) {
        result.outcome = UpdateOutcome::DryRun;
        return result;
    }

    if (stopped(UpdateStep::Initialise)) {
        return result;
    }
    steps.Begin(UpdateStep::Initialise);
    const int answer = api.SendInitFWCommand(static_cast<int>(size), static_cast<int>(image.crc));
    if (answer != 1) {
        // 0 is also what a failed transfer returns; only a message tells them apart.
        const bool transfer = answer == 0 && !steps.NewMessage().empty();
        StepFailure refused = steps.Fail(transfer ? Problem::InitialisationFailed : Problem::InitialisationRefused);
        refused.answer = answer;
        return fail(std::move(refused));
    }

    if (stopped(UpdateStep::InitWrite)) {
        return result;
    }
    steps.Begin(UpdateStep::InitWrite);
    const QUORVEL_UINT32 announced = static_cast<QUORVEL_UINT32>(size);
    QUORVEL_UINT32 count = 0;
    if (!api.InitWriteFirmware(&announced, kWriteUnit, &count) || count != kAckBytes) {
        return fail(steps.Fail(Problem::WriteInitFailed, count, kAckBytes));
    }

    UpdateProgress progress{0, size, 0, result.chunks};
    for (size_t offset = 0; offset < size; offset += kWriteUnit) {
        const QUORVEL_UINT32 length = static_cast<QUORVEL_UINT32>(std::min<size_t>(kWriteUnit, size - offset));
        const unsigned chunk = progress.chunk + 1;
        if (stopped(UpdateStep::WriteChunk, chunk)) {
            return result;
        }
        steps.Begin(UpdateStep::WriteChunk, chunk);
        count = 0;
        const int written = api.WriteFirmware(length, image.bytes.data() + offset, &count);
        if (!written || count != length) {
            return fail(steps.Fail(count != length && count != 0 ? Problem::ChunkShort : Problem::ChunkFailed, count,
                                   length));
        }
        steps.Begin(UpdateStep::ReadChunkAck, chunk);
        if (!ReadAck(api, steps, &failure)) {
            result.outcome = UpdateOutcome::Failed;
            return result;
        }
        progress.chunk = chunk;
        progress.bytesSent = offset + length;
        result.bytesSent = progress.bytesSent;
        if (options.onChunk) {
            options.onChunk(progress);
        }
    }

    if (stopped(UpdateStep::Update)) {
        return result;
    }
    steps.Begin(UpdateStep::Update);
    count = 0;
    if (!api.UpdateFirmware(&count) || count != kAckBytes) {
        return fail(steps.Fail(Problem::UpdateCommandFailed, count, kAckBytes));
    }
    steps.Begin(UpdateStep::ReadUpdateAck);
    if (!ReadAck(api, steps, &failure)) {
        result.outcome = UpdateOutcome::Failed;
        return result;
    }

    if (!ReadVersion(api, steps, UpdateStep::ReadNewVersion, &result.newVersion, &failure)) {
        result.outcome = UpdateOutcome::Failed;
        return result;
    }
    steps.Begin(UpdateStep::CheckNewVersion);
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
    Steps steps(api, none);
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
