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

    StepFailure Fail(std::string problem, FailureCause cause = FailureCause::Transfer) const
    {
        StepFailure failure;
        failure.step = step_;
        failure.chunk = chunk_;
        failure.cause = cause;
        failure.problem = std::move(problem);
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
        *failure = steps.Fail("counting the devices failed", FailureCause::ConnectFailed);
        return false;
    }
    if (*devices == 0) {
        *failure = steps.Fail("no mouse in update mode is connected", FailureCause::NoMouse);
        return false;
    }
    // The library always opens the first: with two, nobody knows which one that is.
    if (*devices > 1 && refuseSeveral) {
        *failure = steps.Fail(std::to_string(*devices) + " mice in update mode: connect only the one to update",
                              FailureCause::SeveralMice);
        return false;
    }
    const int connected = blocking ? api.ConnectToTheDevice(0) : api.GetTheDevice();
    if (connected != 1) {
        *failure = steps.Fail("the mouse was found but its pipes could not be opened", FailureCause::ConnectFailed);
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
        *failure = steps.Fail(step == UpdateStep::ReadVersion
                                  ? "the mouse reported no firmware version"
                                  : "the mouse reported no firmware version after the update");
        return false;
    }
    return true;
}

std::string Of(size_t part, size_t whole)
{
    return std::to_string(part) + " of " + std::to_string(whole);
}

// One acknowledgement: its content never reaches the host, only its length.
bool ReadAck(const QuorvelApi& api, const Steps& steps, StepFailure* failure)
{
    QUORVEL_UINT32 count = 0;
    const int read = api.ReadFirmware(&count);
    if (read && count == kAckBytes) {
        return true;
    }
    *failure = steps.Fail(count != 0 ? "the acknowledgement brought " + Of(count, kAckBytes) + " bytes"
                          : read     ? "the acknowledgement was an empty transfer"
                                     : "the acknowledgement could not be read");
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
        failure.problem = "interrupted";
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
    steps.Begin(UpdateStep::QueryWriteable);
    if (api.IsWriteable() == 0) {
        const std::string message = steps.NewMessage();
        return fail(steps.Fail(message.empty() ? "the mouse does not take firmware writes"
                                               : "the write query failed",
                               message.empty() ? FailureCause::Refused : FailureCause::Transfer));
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
        return fail(steps.Fail(transfer ? "the initialisation could not be sent or answered"
                                        : "the mouse answered " + std::to_string(answer) +
                                              " to the initialisation, not 1 (ready)",
                               transfer ? FailureCause::Transfer : FailureCause::Refused));
    }

    if (stopped(UpdateStep::InitWrite)) {
        return result;
    }
    steps.Begin(UpdateStep::InitWrite);
    const QUORVEL_UINT32 announced = static_cast<QUORVEL_UINT32>(size);
    QUORVEL_UINT32 count = 0;
    if (!api.InitWriteFirmware(&announced, kWriteUnit, &count) || count != kAckBytes) {
        return fail(steps.Fail("sending the write initialisation failed (" + Of(count, kAckBytes) +
                               " bytes sent)"));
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
            return fail(steps.Fail(count != length && count != 0
                                       ? "the mouse took only " + Of(count, length) + " bytes"
                                       : "the write of " + std::to_string(length) + " bytes failed"));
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
        return fail(steps.Fail("sending the update command failed (" + Of(count, kAckBytes) +
                               " bytes sent)"));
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
        return fail(steps.Fail("the mouse reports version " + VersionAsShown(result.newVersion, image.version) +
                                   ", the image is version " + image.version,
                               FailureCause::VersionMismatch));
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
    steps.Begin(UpdateStep::QueryWriteable);
    info.writeable = api.IsWriteable();
    info.ok = true;
    return info;
}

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

const char* StepKey(UpdateStep step)
{
    switch (step) {
    case UpdateStep::Connect: return "connect";
    case UpdateStep::ReadVersion: return "read-version";
    case UpdateStep::QueryWriteable: return "query-writeable";
    case UpdateStep::Initialise: return "initialise";
    case UpdateStep::InitWrite: return "init-write";
    case UpdateStep::WriteChunk: return "write-chunk";
    case UpdateStep::ReadChunkAck: return "read-chunk-ack";
    case UpdateStep::Update: return "update";
    case UpdateStep::ReadUpdateAck: return "read-update-ack";
    case UpdateStep::ReadNewVersion: return "read-new-version";
    case UpdateStep::CheckNewVersion: return "check-new-version";
    }
    return "?";
}

int StepNumber(UpdateStep step)
{
    switch (step) {
    case UpdateStep::Connect: return 1;
    case UpdateStep::ReadVersion: return 2;
    case UpdateStep::QueryWriteable: return 3;
    case UpdateStep::Initialise: return 4;
    case UpdateStep::InitWrite: return 5;
    case UpdateStep::WriteChunk:
    case UpdateStep::ReadChunkAck: return 6;
    case UpdateStep::Update:
    case UpdateStep::ReadUpdateAck: return 7;
    case UpdateStep::ReadNewVersion:
    case UpdateStep::CheckNewVersion: return 8;
    }
    return 0;
}

std::string DeviceStateAdvice(const StepFailure& failure, const std::string& oldVersion,
                              const std::string& newVersion)
{
    const std::string old = oldVersion.empty() ? "" : " (version " + oldVersion + ")";
    if (failure.cause == FailureCause::SeveralMice) {
        return "Nothing was written. Unplug the other mice in update mode, or take them out of it, and run the "
               "update again.";
    }
    switch (failure.step) {
    case UpdateStep::Connect:
    case UpdateStep::ReadVersion:
    case UpdateStep::QueryWriteable:
        return "Nothing was written: the mouse keeps its firmware" + old +
               ". Check that it is plugged in and in update mode, then run the update again.";
    case UpdateStep::Initialise:
    case UpdateStep::InitWrite:
    case UpdateStep::WriteChunk:
    case UpdateStep::ReadChunkAck:
        return "The update stopped before the mouse was told to commit it: the mouse keeps its "
               "old firmware" + old + " and waits in update mode for a new update. Keep it plugged "
               "in (plug it in again if it was disconnected) and run the update again.";
    case UpdateStep::Update:
    case UpdateStep::ReadUpdateAck:
    case UpdateStep::ReadNewVersion:
        return "The mouse may have committed the new firmware (version " + newVersion +
               ") or may still run the old one" + old +
               ". Run 'quorvel-update info' to see which; if it does not report " + newVersion +
               ", run the update again.";
    case UpdateStep::CheckNewVersion:
        return "The mouse did not take the image and keeps the firmware it reports. Run the update "
               "again; if it fails the same way, the image may not suit this mouse.";
    }
    return "";
}
