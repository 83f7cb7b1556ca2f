/*
 * Drives a firmware update as a fixed sequence of library calls, with an UpdateStep naming the
 * stage reached. RunUpdate connects, checks the mouse, announces the image, sends it in
 * acknowledged chunks, commits it and reads the version back; the first failure ends the run. The
 * helpers share one Steps object: Begin has to come before a step's library calls, because Fail
 * reports the step begun last. ReadDeviceInfo reuses the opening steps and writes nothing. The
 * functions at the end turn a step or a failure into text, keys, numbers and advice.
 */
#include "tools/quorvel-update/Procedure.h"

#include <algorithm>

#include "tools/quorvel-update/Utf8.h"

namespace {

// One step at a time: remembers the library's message as the step begins, so
// that a failure reports only a message the step itself recorded, never a
// stale one from an earlier call.
class Steps {
public:
    // Keeps references to both arguments, so they must outlive this object.
    Steps(const QuorvelApi& api, const std::function<void(UpdateStep)>& onStep)
        : api_(api), onStep_(onStep)
    {
    }

    void Begin(UpdateStep step, unsigned chunk = 0)
    {
        step_ = step;
        chunk_ = chunk;
        before_ = api_.GetLastErrorMessage();
        // Chunk is 0 outside the chunk loop and 1 for the first chunk, so the callback hears of
        // WriteChunk and ReadChunkAck once each, not once per chunk.
        if (onStep_ && chunk <= 1) {
            onStep_(step);
        }
    }

    StepFailure Fail(std::string problem) const
    {
        StepFailure failure;
        failure.step = step_;
        failure.chunk = chunk_;
        failure.problem = std::move(problem);
        const QUORVEL_WCHAR* now = api_.GetLastErrorMessage();
        // Compares addresses, not text: a message counts as new only if the library now returns a
        // different pointer from the one seen in Begin.
        if (now && now != before_) {
            failure.libraryMessage = Utf8FromUtf16(now);
            // Trailing line ends are cut so that the message can sit inside a sentence:
            // "denied\r\n" becomes "denied".
            while (!failure.libraryMessage.empty() &&
                   (failure.libraryMessage.back() == '\n' || failure.libraryMessage.back() == '\r')) {
                failure.libraryMessage.pop_back();
            }
        }
        return failure;
    }

private:
    const QuorvelApi& api_;
    const std::function<void(UpdateStep)>& onStep_;
    UpdateStep step_ = UpdateStep::Connect;
    unsigned chunk_ = 0;
    // Kept only for the comparison in Fail and never dereferenced, so it does no harm if the
    // library has since dropped that text.
    const QUORVEL_WCHAR* before_ = nullptr;
};

// Step 1 in either mode. The overlapped connect counts by itself; only after
// it failed is the count taken, to tell a missing mouse from a closed pipe.
bool Connect(const QuorvelApi& api, Steps& steps, bool blocking, int* devices, StepFailure* failure)
{
    // Writes *devices in blocking mode only; the overlapped path leaves the caller's value as it
    // was.
    steps.Begin(UpdateStep::Connect);
    if (blocking) {
        *devices = api.QueryNumberOfDevices();
        if (*devices < 0) {
            *failure = steps.Fail("counting the devices failed");
            return false;
        }
        if (*devices == 0) {
            *failure = steps.Fail("no mouse in update mode is connected");
            return false;
        }
        // Opens the device at index 0, however many were counted.
        if (api.ConnectToTheDevice(0) != 1) {
            *failure = steps.Fail("the mouse was found but its pipes could not be opened");
            return false;
        }
        return true;
    }
    if (api.GetTheDevice() == 1) {
        return true;
    }
    // The failure is captured before the count below, so that a message recorded by the counting
    // call cannot be taken for the connect's own. The problem text is filled in afterwards.
    StepFailure connectFailure = steps.Fail("");
    const int count = api.QueryNumberOfDevices();
    connectFailure.problem = count == 0 ? "no mouse in update mode is connected"
                             : count < 0 ? "counting the devices failed"
                                         : "the mouse was found but its pipes could not be opened";
    *failure = connectFailure;
    return false;
}

// Serves both the first reading and the one after the update; the step passed in selects the
// failure text and the step reported.
bool ReadVersion(const QuorvelApi& api, Steps& steps, UpdateStep step, double* version,
                 StepFailure* failure)
{
    steps.Begin(step);
    *version = api.GetFirmwareVersion();
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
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
    // Starts at 0 so that a call that leaves it alone is not taken for one that brought bytes. The
    // caller has already begun the step that a failure here is charged to.
    QUORVEL_UINT32 count = 0;
    const int read = api.ReadFirmware(&count);
    // Needs both a nonzero return and exactly kAckBytes; 5 bytes fail as "5 of 12" whatever the
    // call returned.
    if (read && count == kAckBytes) {
        return true;
    }
    *failure = steps.Fail(count != 0 ? "the acknowledgement brought " + Of(count, kAckBytes) + " bytes"
                          : read     ? "the acknowledgement was an empty transfer"
                                     : "the acknowledgement could not be read");
    return false;
}

}  // namespace

// Each early return hands back a result whose ok is still false, with the failure filled in and
// the versions and byte count reached so far.
UpdateResult RunUpdate(const QuorvelApi& api, const FirmwareImage& image, const UpdateOptions& options)
{
    UpdateResult result;
    const size_t size = image.bytes.size();
    // Rounds up: 7000 bytes give (7000 + 3071) / 3072 = 3 chunks, and an empty image gives 0.
    result.chunks = static_cast<unsigned>((size + kWriteUnit - 1) / kWriteUnit);
    Steps steps(api, options.onStep);
    // An alias into the result, so that filling it is enough before returning.
    StepFailure& failure = result.failure;

    int devices = 0;
    if (!Connect(api, steps, options.blocking, &devices, &failure) ||
        !ReadVersion(api, steps, UpdateStep::ReadVersion, &result.oldVersion, &failure)) {
        return result;
    }

    steps.Begin(UpdateStep::QueryWriteable);
    // The last check before the update is announced to the mouse; a failure up to here means that
    // nothing was written.
    if (api.IsWriteable() == 0) {
        failure = steps.Fail("the mouse does not take firmware writes");
        return result;
    }

    steps.Begin(UpdateStep::Initialise);
    const int answer = api.SendInitFWCommand(static_cast<int>(size), static_cast<int>(image.crc));
    if (answer != 1) {
        failure = steps.Fail("the mouse answered " + std::to_string(answer) +
                             " to the initialisation, not 1 (ready)");
        return result;
    }

    steps.Begin(UpdateStep::InitWrite);
    const QUORVEL_UINT32 announced = static_cast<QUORVEL_UINT32>(size);
    QUORVEL_UINT32 count = 0;
    // The return value alone does not settle it: a call that reports success but sent other than
    // kAckBytes bytes is a failure too.
    if (!api.InitWriteFirmware(&announced, kWriteUnit, &count) || count != kAckBytes) {
        failure = steps.Fail("sending the write initialisation failed (" + Of(count, kAckBytes) +
                             " bytes sent)");
        return result;
    }

    UpdateProgress progress{0, size, 0, result.chunks};
    for (size_t offset = 0; offset < size; offset += kWriteUnit) {
        // The last chunk carries the remainder: for 7000 bytes the offsets are 0, 3072 and 6144,
        // and the lengths 3072, 3072 and 856.
        const QUORVEL_UINT32 length = static_cast<QUORVEL_UINT32>(std::min<size_t>(kWriteUnit, size - offset));
        const unsigned chunk = progress.chunk + 1;
        steps.Begin(UpdateStep::WriteChunk, chunk);
        // Cleared for each chunk; otherwise a write that fails without setting it would show the
        // previous chunk's count.
        count = 0;
        const int written = api.WriteFirmware(length, image.bytes.data() + offset, &count);
        if (!written || count != length) {
            // A partial count is reported as such. A count of 0, or a full count with a failed
            // return, gets the general text.
            failure = steps.Fail(count != length && count != 0
                                     ? "the mouse took only " + Of(count, length) + " bytes"
                                     : "the write of " + std::to_string(length) + " bytes failed");
            return result;
        }
        // A new step, so that a failure names the acknowledgement and a message recorded during
        // the write is not reported with it.
        steps.Begin(UpdateStep::ReadChunkAck, chunk);
        if (!ReadAck(api, steps, &failure)) {
            return result;
        }
        // Progress moves only after the acknowledgement. If the one for chunk 3 fails, bytesSent
        // stays at 6144 although all 7000 bytes were written.
        progress.chunk = chunk;
        progress.bytesSent = offset + length;
        result.bytesSent = progress.bytesSent;
        if (options.onChunk) {
            options.onChunk(progress);
        }
    }

    // From here on a failure no longer shows which firmware the mouse runs, and DeviceStateAdvice
    // words its answer accordingly.
    steps.Begin(UpdateStep::Update);
    count = 0;
    if (!api.UpdateFirmware(&count) || count != kAckBytes) {
        failure = steps.Fail("sending the update command failed (" + Of(count, kAckBytes) +
                             " bytes sent)");
        return result;
    }
    steps.Begin(UpdateStep::ReadUpdateAck);
    if (!ReadAck(api, steps, &failure)) {
        return result;
    }

    if (!ReadVersion(api, steps, UpdateStep::ReadNewVersion, &result.newVersion, &failure)) {
        return result;
    }
    steps.Begin(UpdateStep::CheckNewVersion);
    // An exact comparison of doubles with no tolerance: the image's number must be the very value
    // that the library returns for that version.
    if (result.newVersion != image.versionNumber) {
        failure = steps.Fail("the mouse reports version " + VersionText(result.newVersion) +
                             ", the image is version " + image.version);
        return result;
    }
    result.ok = true;
    return result;
}

DeviceInfo ReadDeviceInfo(const QuorvelApi& api, bool blocking)
{
    DeviceInfo info;
    // Steps holds a reference to the callback, so the empty one needs a name and must be declared
    // first; a temporary would be gone before Begin tests it.
    const std::function<void(UpdateStep)> none;
    Steps steps(api, none);
    if (!Connect(api, steps, blocking, &info.devices, &info.failure) ||
        !ReadVersion(api, steps, UpdateStep::ReadVersion, &info.version, &info.failure)) {
        return info;
    }
    steps.Begin(UpdateStep::QueryWriteable);
    // Being unwriteable is an answer here, not a failure as in RunUpdate: ok says only that the
    // mouse could be read.
    info.writeable = api.IsWriteable();
    info.ok = true;
    return info;
}

// The texts of the two chunk steps end in "chunk" without a number; a caller that wants one adds
// it from StepFailure::chunk.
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

// Returns string literals, so the pointer stays valid and there is nothing to free.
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

// A transfer and its acknowledgement share a number, as do reading and checking the new version,
// so eleven steps map to 1 to 8. A value outside the enum gives 0.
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

// Sorts failures by how far the update got relative to the commit command. A step added to the
// enum needs a place here, or its advice is empty.
std::string DeviceStateAdvice(const StepFailure& failure, double oldVersion, const std::string& newVersion)
{
    // Left empty when the old version was never read, since it is then still 0.
    const std::string old = oldVersion > 0.0 ? " (version " + VersionText(oldVersion) + ")" : "";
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
    // Even a failed send belongs here: the command may have reached the mouse before the error
    // showed.
    case UpdateStep::Update:
    case UpdateStep::ReadUpdateAck:
    case UpdateStep::ReadNewVersion:
        return "The mouse may have committed the new firmware (version " + newVersion +
               ") or may still run the old one" + old +
               ". Run `quorvel-update info` to see which; if it does not report " + newVersion +
               ", run the update again.";
    // Here a version was read back, so the mouse does answer; it is just not the image's version.
    case UpdateStep::CheckNewVersion:
        return "The mouse did not take the image and keeps the firmware it reports. Run the update "
               "again; if it fails the same way, the image may not suit this mouse.";
    }
    return "";
}
