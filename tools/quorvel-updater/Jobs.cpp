/*
 * Runs the updater window's slow work: searching for a mouse, loading an image and updating. Each
 * job builds its result on the heap and posts it to the window, which owns it from then on. The
 * jobs share one library object without a lock, so they must all run on the same thread. An update
 * also posts step and chunk messages along the way.
 */
#include "tools/quorvel-updater/Jobs.h"

#include "tools/quorvel-update/FailureWords.h"
#include "tools/quorvel-update/Host.h"
#include "tools/quorvel-update/QuorvelApi.h"

namespace {

// Touched by the worker thread only.
struct Library {
    // Separate from loaded, so that a failed attempt is told apart from none.
    bool tried = false;
    bool loaded = false;
    std::string error;
    QuorvelApi api;
} library;

// Loads on first use and remembers the outcome. A failure is not retried while the process lives;
// later jobs report the same stored error.
bool EnsureLibrary()
{
    if (!library.tried) {
        library.tried = true;
        library.loaded = LoadQuorvelApi(&library.api, &library.error);
    }
    return library.loaded;
}

// A result that the window can no longer take (it is gone) is dropped here.
template <typename Result>
void Post(HWND window, UINT message, std::unique_ptr<Result> result)
{
    // Ownership passes only if the post succeeds: release then leaves the object to the window,
    // which must delete it. Otherwise the unique_ptr frees it.
    if (PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(result.get()))) {
        result.release();
    }
}

}  // namespace

void SearchJob(HWND window)
{
    auto found = std::make_unique<SearchResult>();
    if (!EnsureLibrary()) {
        found->error = ErrorCode::LibraryMissing;
        found->problem = library.error;
    } else {
        found->info = ReadDeviceInfo(library.api, false);
        if (!found->info.ok) {
            const FailureWords words = DescribeFailure(found->info.failure, false);
            found->error = words.code;
            found->problem = words.words;
            const FailureCause cause = found->info.failure.cause;
            if (cause == FailureCause::NoMouse || cause == FailureCause::ConnectFailed) {
                found->advice = NoMouseAdvice(false);
            }
        } else if (found->info.devices > 1) {
            // The update refuses them; the window says so before anyone asks.
            found->error = ErrorCode::SeveralMice;
            found->problem = std::to_string(found->info.devices) +
                             " mice in update mode: connect only the one to update";
        } else if (!found->info.writeable) {
            // ReadDeviceInfo counts an unwriteable mouse as read successfully, so the refusal has
            // to be made here.
            found->error = ErrorCode::Refused;
            found->problem = "the mouse does not take firmware writes";
        }
    }
    Post(window, WM_APP_SEARCHED, std::move(found));
}

void ImageJob(HWND window, std::string path)
{
    // A file of the user's own needs no library; the embedded image does.
    const bool needsLibrary = path.empty();
    // The library is loaded only when the path is empty; a user's file still opens where the
    // library is missing.
    const bool ready = !needsLibrary || EnsureLibrary();
    auto loaded = std::make_unique<LoadedImage>(
        LoadFirmwareImage(library.api, path, ready ? ErrorCode::None : ErrorCode::LibraryMissing, library.error));
    Post(window, WM_APP_IMAGE, std::move(loaded));
}

// The image comes by value, so the job can change its copy. The stop flag is only pointed to and
// must outlive the job.
void UpdateJob(HWND window, LoadedImage image, std::string path, bool allowReinstall, bool allowOlder,
               const std::atomic<bool>* stop)
{
    auto finished = std::make_unique<FinishedUpdate>();
    if (!EnsureLibrary()) {
        // The library error travels in the image, and the result keeps its defaults, so
        // ReportFlash below serves this case too.
        image.error = ErrorCode::LibraryMissing;
        image.problem = library.error;
    } else {
        UpdateOptions options;
        options.allowReinstall = allowReinstall;
        options.allowOlder = allowOlder;
        options.onStep = [window](UpdateStep step) {
            // Carries plain numbers and no pointer, so a post that fails leaks nothing.
            PostMessageW(window, WM_APP_STEP, static_cast<WPARAM>(step), 0);
        };
        options.onChunk = [window](const UpdateProgress& progress) {
            // MAKELPARAM packs two 16-bit halves, the chunk low and the total high: chunk 3 of 10
            // becomes 10 * 65536 + 3. Neither may exceed 65535.
            PostMessageW(window, WM_APP_CHUNK, progress.bytesSent,
                         MAKELPARAM(progress.chunk, progress.chunks));
        };
        options.stopRequested = [stop] { return stop->load(); };
        finished->result = RunUpdate(library.api, image.image, options);
    }
    finished->report = ReportFlash(FlashRequest{path, false, false, false}, image, finished->result);
    // Posted after RunUpdate has returned, so no step or chunk message of this job follows it.
    Post(window, WM_APP_FINISHED, std::move(finished));
}
