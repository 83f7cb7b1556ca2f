#include "programs/quorvel-updater/Window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <atomic>
#include <memory>

#include "programs/core/WideText.h"
#include "programs/quorvel-updater/Controls.h"
#include "programs/quorvel-updater/Jobs.h"
#include "programs/quorvel-updater/Shell.h"
#include "programs/quorvel-updater/Texts.h"
#include "programs/quorvel-updater/Worker.h"

namespace {

constexpr int kIconId = 1;
constexpr UINT_PTR kCountTimer = 1;
// Half a second between counts: a mouse plugged in is seen within a second,
// and the count costs the library one enumeration, no transfer.
constexpr UINT kCountEveryMs = 500;

enum class Phase { Searching, Found, NotFound, Updating, Finished };

// Touched by the window's thread only, but for `stop`, which the worker reads
// between library calls; the worker's results come as messages.
struct UpdaterState {
    HWND window = nullptr;
    Phase phase = Phase::Searching;
    SearchResult found;
    LoadedImage image;
    std::string imagePath;  // empty: the embedded image
    bool imageLoading = false;
    std::atomic<bool> stop{false};
    bool committing = false;  // the update command is out: only its proof remains
    size_t totalBytes = 0;
    std::unique_ptr<FinishedUpdate> finished;  // the latest update's
    ErrorCode declined = ErrorCode::None;      // a confirmation answered No
    bool declinedShown = false;                // the status says so, for the mouse and image shown
    bool detailsShown = false;
    // The mouse must be unplugged and plugged in again before it answers:
    // the window counts until it has seen it go and come back.
    bool awaitingReplug = false;
    bool seenUnplugged = false;
    bool counting = false;  // a count job is out
    int shownMice = -1;     // the mice the Mouse row stands for; -1: not counted
    int defaultButton = IDC_UPDATE;  // what Enter presses
    HWND focus = nullptr;   // where the focus goes back to when the window is active again
    bool endShown = false;  // the status tells how the latest update ended
    bool barShown = false;  // with the bar where it stood, once anything was written
    int bar = 0;
    std::string phaseText;  // preparing, writing, checking
    std::string stepText;   // the step as Details names it while the update runs
    DWORD writeStart = 0;   // when the first chunk was acknowledged, for the time left
    size_t writeStartBytes = 0;
} state;

// Of 1000: the chunks fill the bar to 90 %; the update command and the check
// of the version read back take it further, and only a proven update to 100 %.
constexpr int kBarAfterChunks = 900;
constexpr int kBarChecking = 950;
constexpr int kBarDone = 1000;

void SetBar(int position)
{
    state.bar = position;
    SendDlgItemMessageW(state.window, IDC_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

// The phase, and what goes with it, under the warning that stays up while an update runs.
void SetStatusWhileUpdating(const std::string& more = "")
{
    SetText(state.window, IDC_STATUS, more.empty() ? state.phaseText : state.phaseText + "\r\n" + more);
}

bool Usable(HWND control)
{
    return control && IsWindowVisible(control) && IsWindowEnabled(control);
}

// A disabled control loses the focus, and with no focus the keys go nowhere:
// it moves to Update where it can, else to Retry, else to Close.
void KeepFocus()
{
    const HWND w = state.window;
    const HWND focus = GetFocus();
    const bool ours = focus && (focus == w || IsChild(w, focus));
    if (GetActiveWindow() != w || (ours && focus != w && Usable(focus))) {
        return;
    }
    for (const int id : {IDC_UPDATE, IDC_RETRY, IDC_CLOSE}) {
        if (Usable(GetDlgItem(w, id))) {
            SetFocus(GetDlgItem(w, id));
            return;
        }
    }
}

// No update or search under way: the count goes on.
bool Idle()
{
    return state.phase == Phase::Found || state.phase == Phase::NotFound || state.phase == Phase::Finished;
}

void Refresh()
{
    const HWND w = state.window;
    const bool updating = state.phase == Phase::Updating;
    const bool imageGood = !state.imageLoading && state.image.error == ErrorCode::None;
    const bool canUpdate = state.phase == Phase::Found && imageGood;
    const bool hadUpdate = IsWindowEnabled(GetDlgItem(w, IDC_UPDATE)) != 0;
    Show(w, IDC_RETRY, state.phase == Phase::NotFound && !state.awaitingReplug);
    Show(w, IDC_DRIVER, state.phase == Phase::NotFound && DriverMayBeMissing(state.found));
    Show(w, IDC_WARNING, updating);
    Show(w, IDC_PROGRESS, updating || (state.endShown && state.barShown));
    Show(w, IDC_END_ICON, state.endShown && !updating);
    // The Open dialog moves the process's current folder (Shell.cpp), which
    // an image being read or exported depends on (a path given relative,
    // ExportFile's temp.bin): never both at once.
    Enable(w, IDC_CHOOSE, !updating && !state.imageLoading);
    Show(w, IDC_EMBEDDED, !state.imagePath.empty());
    Enable(w, IDC_EMBEDDED, !updating);
    Enable(w, IDC_UPDATE, canUpdate);
    // The latest run's details and report stay until the next run starts;
    // while one runs, Details shows its step, bytes and chunks.
    const bool ended = !updating && state.finished;
    // A refused file's details take the box until the next run starts.
    const bool refused = !updating && !state.imageLoading && state.image.fault.defect != ImageDefect::None;
    Enable(w, IDC_DETAILS, ended || updating || refused);
    Enable(w, IDC_COPY, ended);
    Show(w, IDC_DETAILS_TEXT, (ended || updating || refused) && state.detailsShown);
    // Whatever the window shows of the mouse, it counts on: the mouse may be
    // unplugged, plugged in again, or another put beside it at any time.
    if (Idle()) {
        SetTimer(w, kCountTimer, kCountEveryMs, nullptr);
    } else {
        KillTimer(w, kCountTimer);
    }
    // Update is the way on only where the mouse runs an older version; a
    // mouse up to date (or newer), just updated or not, leaves nothing to
    // do, so Enter and the focus are Close's, and a reinstall takes a
    // deliberate Update.
    const bool offered = canUpdate && state.found.info.version < state.image.image.versionNumber;
    const bool updated = state.phase == Phase::Finished && state.finished->report.error == ErrorCode::None;
    const int wanted = (canUpdate && !offered) || updated ? IDC_CLOSE : IDC_UPDATE;
    const bool moved = wanted != state.defaultButton;
    if (canUpdate && (!hadUpdate || moved) && GetActiveWindow() == w) {
        SetFocus(GetDlgItem(w, wanted));
    }
    if (moved) {
        state.defaultButton = wanted;
        SetDefaultButton(w, wanted);
    }
    KeepFocus();
}

// `afresh`: the library is loaded again first, for a mouse plugged in again.
void Search(bool afresh = false)
{
    state.phase = Phase::Searching;
    state.awaitingReplug = false;
    SetText(state.window, IDC_MOUSE, Say(WindowText::Searching));
    Refresh();
    const HWND window = state.window;
    PostJob([window, afresh] {
        if (afresh) {
            ForgetLibrary();
        }
        SearchJob(window);
    });
}

// What the last update left: a mouse that answers again only once plugged in again.
bool NeedsPlugInAgain(const FlashReport& report)
{
    const MouseAfter mouse = report.facts.mouse;
    return report.stepped && (report.facts.reason == TransferReason::Disconnected || mouse == MouseAfter::TakingData ||
                              mouse == MouseAfter::Unanswered || mouse == MouseAfter::MayHaveCommitted);
}

// The status of an earlier end goes once the mouse is searched for anew.
void ClearStatus()
{
    state.endShown = false;
    SetText(state.window, IDC_STATUS, "");
    SetText(state.window, IDC_BYTES, "");
    SetBar(0);
}

// Before an update, the two versions' verdict stands in the status.
void ShowVerdict()
{
    if (state.endShown || state.phase == Phase::Updating || state.declinedShown) {
        return;
    }
    const bool ready = state.phase == Phase::Found && !state.imageLoading && state.image.error == ErrorCode::None;
    SetText(state.window, IDC_STATUS, ready ? VerdictText(state.found.info.version, state.image.image) : "");
}

// The count shows no mouse: it was unplugged, whatever the window last
// knew of it; the end of an update stays in the status.
void MouseGone()
{
    SearchResult none;
    none.error = ErrorCode::NoMouse;
    none.info.devices = 0;
    none.wow64 = state.found.wow64;
    state.found = std::move(none);
    state.phase = Phase::NotFound;
    state.awaitingReplug = false;
    state.seenUnplugged = true;
    state.shownMice = 0;
    state.declinedShown = false;
    SetText(state.window, IDC_MOUSE, Say(WindowText::NoMouse));
    Refresh();
    ShowVerdict();
}

void OnCounted(int count)
{
    state.counting = false;
    // A count that ran before a search or an update began says nothing of
    // what it found.
    if (count < 0 || !Idle() || count == state.shownMice) {
        return;
    }
    if (count == 0) {
        MouseGone();
        return;
    }
    // Plugged in, another one beside it, or one of several taken away: read
    // afresh, by a new connection, what is there now.
    ClearStatus();
    Search(true);
}

void OnCountTimer()
{
    if (!state.counting) {
        state.counting = true;
        const HWND window = state.window;
        PostJob([window] { CountJob(window); });
    }
}

// A question of the window's still open when the update ends: it asked
// about the update that is over.
BOOL CALLBACK CloseQuestion(HWND candidate, LPARAM)
{
    wchar_t name[16] = {};
    GetClassNameW(candidate, name, 16);
    if (std::wstring(name) == L"#32770" && GetWindow(candidate, GW_OWNER) == state.window) {
        EndDialog(candidate, IDNO);
    }
    return TRUE;
}

void LoadImageFrom(const std::string& path)
{
    state.imagePath = path;
    state.imageLoading = true;
    SetText(state.window, IDC_IMAGE, Say(WindowText::ImageChecking));
    Refresh();
    const HWND window = state.window;
    PostJob([window, path] { ImageJob(window, path); });
}

bool Ask(const std::string& question)
{
    return MessageBoxW(state.window, WideFromUtf8(question).c_str(), WideFromUtf8(Say(WindowText::Title)).c_str(),
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void StartUpdate()
{
    const FirmwareImage& image = state.image.image;
    const std::string mouseVersion = VersionAsShown(state.found.info.version, image.version);
    const std::string question = ConfirmationText(mouseVersion, image);
    const bool older = state.found.info.version > image.versionNumber;
    if (!question.empty() && !Ask(question)) {
        state.declined = older ? ErrorCode::OlderVersion : ErrorCode::SameVersion;
        state.declinedShown = true;
        SetText(state.window, IDC_STATUS, Say(WindowText::Declined, {mouseVersion}));
        return;
    }
    state.declined = ErrorCode::None;
    state.phase = Phase::Updating;
    state.stop = false;
    state.committing = false;
    state.totalBytes = image.bytes.size();
    state.detailsShown = false;
    state.finished.reset();
    state.endShown = false;
    state.writeStart = 0;
    state.phaseText = PhaseText(UpdateStep::Connect);
    state.stepText = StepText(UpdateStep::Connect);
    SetText(state.window, IDC_DETAILS_TEXT, state.stepText);
    SetStatusWhileUpdating();
    SetText(state.window, IDC_BYTES, PercentText(0, -1));
    SetBar(0);
    Refresh();
    const HWND window = state.window;
    const bool reinstall = !question.empty() && !older;
    PostJob([window, image = state.image, path = state.imagePath, reinstall, older] {
        UpdateJob(window, image, path, reinstall, older, &state.stop);
    });
}

// The close box, Escape and the Close button: during an update they only ask
// it to stop before its next chunk.
void Close()
{
    if (state.phase != Phase::Updating) {
        DestroyWindow(state.window);
        return;
    }
    if (state.stop) {
        return;
    }
    if (!state.committing && !Ask(Say(WindowText::StopQuestion))) {
        return;
    }
    // The answer may come after the update command went out.
    if (state.phase == Phase::Updating && state.committing) {
        SetStatusWhileUpdating(Say(WindowText::Committing));
        return;
    }
    if (state.phase == Phase::Updating) {
        state.stop = true;
        SetStatusWhileUpdating(Say(WindowText::Stopping));
    }
}

void OnSearched(std::unique_ptr<SearchResult> found)
{
    state.found = std::move(*found);
    state.phase = state.found.error == ErrorCode::None ? Phase::Found : Phase::NotFound;
    // A search that met a silent or vanished mouse: it answers once plugged in again.
    state.awaitingReplug = state.phase == Phase::NotFound &&
                           (state.found.facts.mouse == MouseAfter::Unanswered ||
                            state.found.facts.reason == TransferReason::Disconnected);
    state.seenUnplugged = state.found.error == ErrorCode::NoMouse;
    state.shownMice = state.seenUnplugged ? 0 : state.found.info.devices;
    // A No to the question was about the mouse shown then.
    state.declinedShown = false;
    SetText(state.window, IDC_MOUSE, MouseText(state.found));
    Refresh();
    ShowVerdict();
}

void OnImage(std::unique_ptr<CheckedImage> checked)
{
    // A file chosen while another was being checked: only the latest counts.
    if (checked->path != state.imagePath) {
        return;
    }
    state.image = std::move(checked->loaded);
    state.imageLoading = false;
    // A No to the question was about the image shown then.
    state.declinedShown = false;
    SetText(state.window, IDC_IMAGE, ImageText(state.image, state.imagePath));
    if (state.image.fault.defect != ImageDefect::None) {
        SetText(state.window, IDC_DETAILS_TEXT, ImageDetailsText(state.image));
    } else if (state.finished) {
        SetText(state.window, IDC_DETAILS_TEXT, DetailsText(*state.finished));
    }
    Refresh();
    ShowVerdict();
}

void OnChunk(const UpdateProgress& progress)
{
    const size_t bytesSent = progress.bytesSent;
    const size_t total = state.totalBytes ? state.totalBytes : 1;
    const int bar = static_cast<int>(bytesSent * kBarAfterChunks / total);
    SetBar(bar);
    // The rate of the chunks since the first one: the time left of the writing.
    long long msLeft = -1;
    const DWORD now = GetTickCount();
    if (!state.writeStart) {
        state.writeStart = now ? now : 1;
        state.writeStartBytes = bytesSent;
    } else if (bytesSent > state.writeStartBytes && now - state.writeStart >= 500) {
        msLeft = static_cast<long long>(static_cast<double>(now - state.writeStart) * (total - bytesSent) /
                                        static_cast<double>(bytesSent - state.writeStartBytes));
    }
    SetText(state.window, IDC_BYTES, PercentText(static_cast<unsigned>(bar / 10), msLeft));
    SetText(state.window, IDC_DETAILS_TEXT,
            state.stepText + "\r\n" + ProgressText(bytesSent, state.totalBytes, progress.chunk, progress.chunks));
    TaskbarProgress(state.window, static_cast<unsigned long long>(bar), kBarDone);
}

void OnStep(UpdateStep step)
{
    state.committing = FactsOf(step).committing;
    state.phaseText = PhaseText(step);
    state.stepText = StepText(step);
    SetText(state.window, IDC_DETAILS_TEXT, state.stepText);
    if (FactsOf(step).phase == UpdatePhase::Checking) {
        SetBar(kBarChecking);
        SetText(state.window, IDC_BYTES, PercentText(kBarChecking / 10, -1));
    }
    if (!state.stop) {
        SetStatusWhileUpdating();
    }
}

void OnFinished(std::unique_ptr<FinishedUpdate> finished)
{
    state.finished = std::move(finished);
    state.phase = Phase::Finished;
    EnumThreadWindows(GetCurrentThreadId(), CloseQuestion, 0);
    const FlashReport& report = state.finished->report;
    const bool ok = report.error == ErrorCode::None;
    state.endShown = true;
    ShowEndIcon(state.window, !ok);
    state.barShown = ok || report.bytesSent > 0;
    if (ok) {
        SetBar(kBarDone);
    }
    // No time left once it ended.
    SetText(state.window, IDC_BYTES, PercentText(static_cast<unsigned>(state.bar / 10), -1));
    SetText(state.window, IDC_STATUS, EndText(*state.finished));
    SetText(state.window, IDC_DETAILS_TEXT, DetailsText(*state.finished));
    TaskbarEnd(state.window, !ok);
    if (ok) {
        // The version read back, which proved the update.
        state.found.info.version = VersionNumber(report.newVersion);
        SetText(state.window, IDC_MOUSE, MouseText(state.found));
    }
    if (state.finished->miceAfter == 0) {
        MouseGone();
    } else if (!ok && NeedsPlugInAgain(report)) {
        state.awaitingReplug = true;
        state.seenUnplugged = false;
        SetText(state.window, IDC_MOUSE, Say(WindowText::MouseAwaitsReplug));
    } else if (!ok) {
        // The mouse still answers: read again, so that Update is there for
        // the next try with the version it runs now.
        const HWND window = state.window;
        state.phase = Phase::Searching;
        PostJob([window] { SearchJob(window); });
    }
    Refresh();
}

void OnCommand(int id)
{
    switch (id) {
    case IDC_RETRY:
        ClearStatus();
        Search(state.seenUnplugged);
        break;
    case IDC_CHOOSE:
        if (!IsWindowEnabled(GetDlgItem(state.window, IDC_CHOOSE))) {
            break;
        }
        if (const std::string path = ChooseImageFile(state.window); !path.empty()) {
            LoadImageFrom(path);
        }
        break;
    case IDC_UPDATE:
        if (IsWindowEnabled(GetDlgItem(state.window, IDC_UPDATE))) {
            StartUpdate();
        }
        break;
    case IDC_DRIVER:
        MessageBoxW(state.window, WideFromUtf8(DriverAdviceText(state.found.wow64)).c_str(),
                    WideFromUtf8(Say(WindowText::Title)).c_str(), MB_OK | MB_ICONINFORMATION);
        break;
    case IDC_EMBEDDED:
        if (state.phase != Phase::Updating) {
            LoadImageFrom("");
        }
        break;
    case IDC_DETAILS:
        state.detailsShown = !state.detailsShown;
        Refresh();
        break;
    case IDC_COPY:
        if (state.finished && !CopyToClipboard(state.window, CopiedReport(*state.finished).Text())) {
            SetText(state.window, IDC_BYTES, Say(WindowText::ClipboardFailed));
        }
        break;
    case IDC_CLOSE:
        Close();
        break;
    default:
        break;
    }
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        ScaleFrameWithDpi(window);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_CREATE:
        state.window = window;
        CreateControls(window);
        LayOutControls(window);
        AcceptDroppedFiles(window);
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    case DM_GETDEFID:
        // IsDialogMessage asks this of the window for Enter, not IDOK.
        return MAKELRESULT(state.defaultButton, DC_HASDEFID);
    case WM_CLOSE:
        Close();
        return 0;
    case WM_DRAWITEM:
        DrawOwnLines(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_TIMER:
        if (wParam == kCountTimer) {
            OnCountTimer();
        }
        return 0;
    case WM_APP_COUNTED:
        OnCounted(static_cast<int>(wParam));
        return 0;
    case WM_ACTIVATE:
        // As a dialog does: the focus is kept while another window is active.
        if (LOWORD(wParam) == WA_INACTIVE) {
            state.focus = GetFocus();
        }
        return 0;
    case WM_SETFOCUS:
        if (state.focus && IsChild(window, state.focus) && Usable(state.focus)) {
            SetFocus(state.focus);
        } else {
            KeepFocus();
        }
        return 0;
    case WM_DROPFILES:
        if (const std::string path = DroppedFile(reinterpret_cast<HDROP>(wParam));
            !path.empty() && state.phase != Phase::Updating) {
            LoadImageFrom(path);
        }
        return 0;
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        LayOutControls(window);
        return 0;
    }
    case WM_APP_SEARCHED:
        OnSearched(TakeResult<SearchResult>(lParam));
        return 0;
    case WM_APP_IMAGE:
        OnImage(TakeResult<CheckedImage>(lParam));
        return 0;
    case WM_APP_STEP:
        OnStep(static_cast<UpdateStep>(wParam));
        return 0;
    case WM_APP_CHUNK:
        OnChunk(TakeProgress());
        return 0;
    case WM_APP_FINISHED:
        OnFinished(TakeResult<FinishedUpdate>(lParam));
        return 0;
    case WM_DESTROY:
        DetachTaskbar();
        ReleaseControls();
        PostQuitMessage(UpdaterExitStatus());
        return 0;
    default:
        if (message == TaskbarButtonMessage() && message != 0) {
            AttachTaskbar(window);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

HWND CreateUpdaterWindow(HINSTANCE instance, const std::string& imagePath, int show)
{
    WNDCLASSEXW type = {};
    type.cbSize = sizeof type;
    type.lpfnWndProc = WindowProcedure;
    type.hInstance = instance;
    type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconId));
    type.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    type.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&type)) {
        return nullptr;
    }
    const HWND window = CreateWindowExW(0, kWindowClass, WideFromUtf8(Say(WindowText::Title)).c_str(),
                                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                                        CW_USEDEFAULT, DesignSize().cx, DesignSize().cy, nullptr, nullptr,
                                        instance, nullptr);
    if (!window) {
        return nullptr;
    }
    ShowWindow(window, show);
    UpdateWindow(window);
    Search();
    LoadImageFrom(imagePath);
    return window;
}

int UpdaterExitStatus()
{
    if (state.finished) {
        return ExitStatusOf(state.finished->report.error);
    }
    if (state.declined != ErrorCode::None) {
        return ExitStatusOf(state.declined);
    }
    if (state.phase == Phase::NotFound) {
        return ExitStatusOf(state.found.error);
    }
    if (!state.imageLoading && state.image.error != ErrorCode::None) {
        return ExitStatusOf(state.image.error);
    }
    // Closed before any update ran: nothing was done, which is no success.
    return kExitInterrupted;
}
