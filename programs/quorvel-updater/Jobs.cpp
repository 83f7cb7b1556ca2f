#include "programs/quorvel-updater/Jobs.h"

#include "programs/core/QuorvelApi.h"
#include "programs/core/Wow64.h"
#include "programs/quorvel-updater/Texts.h"

namespace {

// Touched by the worker thread only.
struct Library {
    bool tried = false;
    bool loaded = false;
    LibraryLoad load;
    QuorvelApi api;
} library;

bool EnsureLibrary()
{
    if (!library.tried) {
        library.tried = true;
        library.loaded = LoadQuorvelApi(&library.api, &library.load);
    }
    return library.loaded;
}

// The latest acknowledged chunk: bytes sent, chunk and chunks in one word.
std::atomic<uint64_t> latest{0};
std::atomic<bool> chunkPending{false};

uint64_t Pack(const UpdateProgress& progress)
{
    return static_cast<uint64_t>(progress.bytesSent) << 32 | static_cast<uint64_t>(progress.chunk) << 16 |
           progress.chunks;
}

// A result that the window can no longer take (it is gone) is dropped here.
template <typename Result>
void Post(HWND window, UINT message, std::unique_ptr<Result> result)
{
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
        found->loader = library.load;
    } else {
        found->info = ReadDeviceInfo(library.api, false);
        found->wow64 = RunsUnderWow64();
        if (!found->info.ok) {
            found->facts = ClassifyFailure(found->info.failure, false);
            found->error = found->facts.code;
        } else if (found->info.devices > 1) {
            // The update refuses them; the window says so before anyone asks.
            found->error = ErrorCode::SeveralMice;
        } else if (!found->info.writeable) {
            found->error = ErrorCode::Refused;
        }
    }
    Post(window, WM_APP_SEARCHED, std::move(found));
}

void CountJob(HWND window)
{
    const int count = EnsureLibrary() ? library.api.QueryNumberOfDevices() : -1;
    PostMessageW(window, WM_APP_COUNTED, static_cast<WPARAM>(count), 0);
}

// Safe because of what the library is: it has no thread of its own, every
// export returns only once its transfers have ended (a cancelled one is
// waited for), and the updater keeps nothing of it (its messages are copied).
// Unloaded, it closes its pipes and events, so that Windows can finish
// removing the mouse that was unplugged.
void ForgetLibrary()
{
    HMODULE module = nullptr;
    if (library.loaded &&
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(library.api.GetTheDevice), &module)) {
        FreeLibrary(module);
    }
    library = Library{};
}

void ImageJob(HWND window, std::string path)
{
    // A file of the user's own needs no library; the embedded image does.
    const bool needsLibrary = path.empty();
    const bool ready = !needsLibrary || EnsureLibrary();
    auto checked = std::make_unique<CheckedImage>();
    checked->loaded = LoadFirmwareImage(library.api, path, ready ? ErrorCode::None : ErrorCode::LibraryMissing, "");
    checked->loaded.library = library.load;
    checked->path = std::move(path);
    Post(window, WM_APP_IMAGE, std::move(checked));
}

UpdateProgress TakeProgress()
{
    chunkPending = false;
    const uint64_t word = latest.load();
    UpdateProgress progress;
    progress.bytesSent = static_cast<size_t>(word >> 32);
    progress.chunk = static_cast<unsigned>(word >> 16 & 0xFFFF);
    progress.chunks = static_cast<unsigned>(word & 0xFFFF);
    return progress;
}

void UpdateJob(HWND window, LoadedImage image, std::string path, bool allowReinstall, bool allowOlder,
               const std::atomic<bool>* stop)
{
    auto finished = std::make_unique<FinishedUpdate>();
    latest = 0;
    if (!EnsureLibrary()) {
        image.error = ErrorCode::LibraryMissing;
        image.problem = ImageProblem::Setup;
        image.library = library.load;
    } else {
        UpdateOptions options;
        options.allowReinstall = allowReinstall;
        options.allowOlder = allowOlder;
        options.onStep = [window](UpdateStep step) {
            PostMessageW(window, WM_APP_STEP, static_cast<WPARAM>(step), 0);
        };
        options.onChunk = [window](const UpdateProgress& progress) {
            latest.store(Pack(progress));
            // One message in the queue at a time: a window slower to paint
            // than the mouse is to acknowledge shows the latest chunk, not a
            // backlog that lags behind what was sent.
            if (!chunkPending.exchange(true)) {
                PostMessageW(window, WM_APP_CHUNK, 0, 0);
            }
        };
        options.stopRequested = [stop] { return stop->load(); };
        finished->result = RunUpdate(library.api, image.image, options);
        // A failure met once the mouse was unplugged is said as that, whatever
        // the transfer's reason was.
        finished->miceAfter = library.api.QueryNumberOfDevices();
    }
    finished->report = ReportFlash(FlashRequest{path, false, false, false}, image, finished->result);
    Post(window, WM_APP_FINISHED, std::move(finished));
}
