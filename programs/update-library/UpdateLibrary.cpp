// The C interface: the update core that both programs run, behind plain C
// functions. Nothing is decided here that the core or the console tool's
// words do not decide for the programs too.
#include <exception>
#include <new>

#include "include/quorvel-update.h"
#include "programs/core/FlashReport.h"
#include "programs/quorvel-update/DefectWords.h"
#include "programs/quorvel-update/Words.h"
#include "programs/update-library/Outcomes.h"

struct QvUpdateImage {
    FirmwareImage image;
};

namespace {

// The twelve exports, loaded at the first call that needs them; on Windows
// Quorvel.dll from this library's own folder.
struct Library {
    bool tried = false;
    bool loaded = false;
    QuorvelApi api;
    LibraryLoad load;
    std::string error;  // why it could not be loaded, in the console's English
};

Library library;

bool LoadLibraryOnce()
{
    if (!library.tried) {
        library.tried = true;
        library.loaded = LoadQuorvelApi(&library.api, &library.load);
        if (!library.loaded) {
            library.error = LoadFaultText(library.load);
        }
    }
    return library.loaded;
}

ErrorCode SetupError()
{
    return LoadLibraryOnce() ? ErrorCode::None : ErrorCode::LibraryMissing;
}

void Refuse(QvUpdateOutcome* outcome, ErrorCode error, const std::string& message)
{
    if (outcome) {
        ClearOutcome(outcome);
        outcome->error = static_cast<int>(error);
        CopyText(outcome->message, message);
    }
}

// A C caller gets no exception: a bad_alloc becomes an outcome like any
// failure of this machine.
template <typename Body>
int Guarded(QvUpdateOutcome* outcome, Body body)
{
    try {
        return body();
    } catch (const std::exception& exception) {
        Refuse(outcome, ErrorCode::IoError, std::string("the update library failed: ") + exception.what());
    } catch (...) {
        Refuse(outcome, ErrorCode::IoError, "the update library failed");
    }
    return static_cast<int>(ErrorCode::IoError);
}

// An image loaded, or why not, as flash reports it.
int Deliver(const LoadedImage& loaded, const std::string& path, QvUpdateImage** image, QvUpdateOutcome* outcome)
{
    *image = nullptr;
    const FlashReport report = ReportFlash(FlashRequest{path}, loaded, UpdateResult{});
    if (loaded.error != ErrorCode::None) {
        RecordReport(report, UpdateResult{}, outcome);
        return static_cast<int>(loaded.error);
    }
    ClearOutcome(outcome);
    outcome->chunks = report.chunks;
    outcome->imageBytes = static_cast<unsigned>(report.imageBytes);
    CopyText(outcome->message, (path.empty() ? ImageNameText(path) : "image " + path) + ": version " +
                                   loaded.image.version + ", " + std::to_string(report.imageBytes) + " bytes, " +
                                   std::to_string(report.chunks) + " chunks");
    *image = new QvUpdateImage{loaded.image};
    return static_cast<int>(ErrorCode::None);
}

// Every result goes somewhere: a caller that passes no record gets a scratch one.
QvUpdateOutcome* Record(QvUpdateOutcome* given, QvUpdateOutcome* scratch)
{
    return given ? given : scratch;
}

}  // namespace

extern "C" {

QVUPDATE_API int QVUPDATE_CALL QvUpdateLoadImageFile(const char* path, QvUpdateImage** image,
                                                     QvUpdateOutcome* given)
{
    QvUpdateOutcome scratch;
    QvUpdateOutcome* outcome = Record(given, &scratch);
    if (!image || !path || !*path) {
        Refuse(outcome, ErrorCode::BadArguments, "no image file was named");
        return static_cast<int>(ErrorCode::BadArguments);
    }
    return Guarded(outcome, [&] {
        return Deliver(LoadFirmwareImage(library.api, path, ErrorCode::None, ""), path, image, outcome);
    });
}

QVUPDATE_API int QVUPDATE_CALL QvUpdateLoadEmbeddedImage(QvUpdateImage** image, QvUpdateOutcome* given)
{
    QvUpdateOutcome scratch;
    QvUpdateOutcome* outcome = Record(given, &scratch);
    if (!image) {
        Refuse(outcome, ErrorCode::BadArguments, "no place for the image was given");
        return static_cast<int>(ErrorCode::BadArguments);
    }
    return Guarded(outcome, [&] {
        const ErrorCode setup = SetupError();
        return Deliver(LoadFirmwareImage(library.api, "", setup, library.error), "", image, outcome);
    });
}

QVUPDATE_API int QVUPDATE_CALL QvUpdateCheckImage(const char* name, const void* bytes, unsigned size,
                                                  QvUpdateImage** image, QvUpdateOutcome* given)
{
    QvUpdateOutcome scratch;
    QvUpdateOutcome* outcome = Record(given, &scratch);
    if (!image || !name || !*name || (!bytes && size)) {
        Refuse(outcome, ErrorCode::BadArguments, "no image bytes or no name for them were given");
        return static_cast<int>(ErrorCode::BadArguments);
    }
    return Guarded(outcome, [&] {
        const uint8_t* first = static_cast<const uint8_t*>(bytes);
        ImageCheck check = CheckImage(name, std::vector<uint8_t>(first, first + size));
        LoadedImage loaded;
        if (check.ok) {
            loaded.image = std::move(check.image);
        } else {
            loaded.error = ErrorCode::ImageRefused;
            loaded.problem = ImageProblem::Refused;
            loaded.fault = check.fault;
            loaded.detail = ImageFaultText(check.fault);
        }
        return Deliver(loaded, name, image, outcome);
    });
}

QVUPDATE_API void QVUPDATE_CALL QvUpdateFreeImage(QvUpdateImage* image)
{
    delete image;
}

QVUPDATE_API const char* QVUPDATE_CALL QvUpdateImageVersion(const QvUpdateImage* image)
{
    return image ? image->image.version.c_str() : nullptr;
}

QVUPDATE_API double QVUPDATE_CALL QvUpdateImageVersionNumber(const QvUpdateImage* image)
{
    return image ? image->image.versionNumber : 0.0;
}

QVUPDATE_API unsigned QVUPDATE_CALL QvUpdateImageBytes(const QvUpdateImage* image)
{
    return image ? static_cast<unsigned>(image->image.bytes.size()) : 0;
}

QVUPDATE_API unsigned QVUPDATE_CALL QvUpdateImageChunks(const QvUpdateImage* image)
{
    return image ? ChunksOf(image->image) : 0;
}

QVUPDATE_API unsigned QVUPDATE_CALL QvUpdateImageCrc(const QvUpdateImage* image)
{
    return image ? image->image.crc : 0;
}

QVUPDATE_API int QVUPDATE_CALL QvUpdateReadMouse(int blocking, QvUpdateMouse* mouse, QvUpdateOutcome* given)
{
    QvUpdateOutcome scratch;
    QvUpdateOutcome* outcome = Record(given, &scratch);
    return Guarded(outcome, [&] {
        if (SetupError() != ErrorCode::None) {
            Refuse(outcome, ErrorCode::LibraryMissing, library.error);
            return static_cast<int>(ErrorCode::LibraryMissing);
        }
        const DeviceInfo info = ReadDeviceInfo(library.api, blocking != 0);
        if (mouse) {
            *mouse = QvUpdateMouse{info.version, info.devices, info.writeable};
        }
        ClearOutcome(outcome);
        outcome->devices = info.devices;
        outcome->oldVersion = info.version;
        if (info.ok) {
            CopyText(outcome->message, "firmware version " + VersionAsShown(info.version, "") +
                                           (info.writeable ? ", takes firmware writes" : ", takes no firmware writes") +
                                           ", " + std::to_string(info.devices) +
                                           (info.devices == 1 ? " mouse" : " mice") + " in update mode");
            return static_cast<int>(ErrorCode::None);
        }
        const FailureFacts facts = ClassifyFailure(info.failure, blocking != 0);
        RecordStep(info.failure, facts, outcome);
        outcome->error = static_cast<int>(facts.code);
        CopyText(outcome->message, InfoFailureText(info.failure, facts));
        return outcome->error;
    });
}

QVUPDATE_API int QVUPDATE_CALL QvUpdateRun(const QvUpdateImage* image, const QvUpdateOptions* given,
                                           QvUpdateOutcome* givenOutcome)
{
    QvUpdateOutcome scratch;
    QvUpdateOutcome* outcome = Record(givenOutcome, &scratch);
    if (!image) {
        Refuse(outcome, ErrorCode::BadArguments, "no image was given");
        return static_cast<int>(ErrorCode::BadArguments);
    }
    return Guarded(outcome, [&] {
        const QvUpdateOptions none{};
        const QvUpdateOptions& c = given ? *given : none;
        LoadedImage loaded;
        loaded.error = SetupError();
        loaded.problem = loaded.error == ErrorCode::None ? ImageProblem::None : ImageProblem::Setup;
        loaded.detail = library.error;
        loaded.image = image->image;
        const FlashRequest request{image->image.name, c.blocking != 0, c.dryRun != 0, false};
        UpdateResult result;
        if (loaded.error == ErrorCode::None) {
            const unsigned chunks = ChunksOf(image->image);
            const unsigned total = static_cast<unsigned>(image->image.bytes.size());
            UpdateOptions options;
            options.blocking = c.blocking != 0;
            options.allowReinstall = c.allowReinstall != 0;
            options.allowOlder = c.allowOlder != 0;
            options.dryRun = c.dryRun != 0;
            unsigned sent = 0;
            if (c.progress) {
                options.onStep = [&](UpdateStep step) {
                    // Each chunk's acknowledgement is reported once it came.
                    if (step == UpdateStep::ReadChunkAck) {
                        return;
                    }
                    const QvUpdateProgress progress{static_cast<int>(step), step == UpdateStep::WriteChunk ? 1u : 0u,
                                                    chunks, sent, total};
                    c.progress(&progress, c.context);
                };
                options.onChunk = [&](const UpdateProgress& p) {
                    sent = static_cast<unsigned>(p.bytesSent);
                    const QvUpdateProgress progress{QvUpdateStepReadChunkAck, p.chunk, p.chunks, sent, total};
                    c.progress(&progress, c.context);
                };
            }
            if (c.stop) {
                options.stopRequested = [&c] { return c.stop(c.context) != 0; };
            }
            result = RunUpdate(library.api, image->image, options);
        }
        const FlashReport report = ReportFlash(request, loaded, result);
        RecordReport(report, result, outcome);
        return static_cast<int>(report.error);
    });
}

QVUPDATE_API const char* QVUPDATE_CALL QvUpdateVersion(void)
{
    return QUORVEL_PROJECT_VERSION;
}

}  // extern "C"
