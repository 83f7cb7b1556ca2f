#include "programs/quorvel-updater/Controls.h"

#include <commctrl.h>

#include "programs/core/WideText.h"
#include "programs/quorvel-updater/WindowWords.h"

namespace {

struct Placement {
    int id;
    const wchar_t* className;
    WindowText text;  // Count: none
    DWORD style;
    int x, y, width, height;  // at 96 DPI
};

constexpr int kWidth = 560;
constexpr int kHeight = 452;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
constexpr WindowText kNone = WindowText::Count;

// In tab order; statics take no focus, so the access keys are the buttons'.
const Placement kPlacements[] = {
    {IDC_MOUSE_LABEL, L"STATIC", WindowText::MouseLabel, kLabel, 12, 12, 110, 20},
    {IDC_MOUSE, L"STATIC", kNone, kLabel, 128, 12, 420, 84},
    {IDC_RETRY, L"BUTTON", WindowText::RetryButton, kButton, 128, 100, 110, 28},
    {IDC_IMAGE_LABEL, L"STATIC", WindowText::ImageLabel, kLabel, 12, 144, 110, 20},
    {IDC_IMAGE, L"STATIC", kNone, kLabel, 128, 144, 420, 52},
    {IDC_CHOOSE, L"BUTTON", WindowText::ChooseButton, kButton, 128, 200, 130, 28},
    {IDC_EMBEDDED, L"BUTTON", WindowText::EmbeddedButton, kButton & ~WS_VISIBLE, 266, 200, 180, 28},
    {IDC_STATUS, L"STATIC", kNone, kLabel, 12, 244, 536, 72},
    {IDC_PROGRESS, PROGRESS_CLASSW, kNone, WS_CHILD | WS_VISIBLE, 12, 320, 536, 18},
    {IDC_BYTES, L"STATIC", kNone, kLabel, 12, 342, 536, 20},
    {IDC_DETAILS_TEXT, L"EDIT", kNone, WS_CHILD | WS_TABSTOP | WS_BORDER | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
     12, 366, 536, 40},
    {IDC_UPDATE, L"BUTTON", WindowText::UpdateButton, kButton | BS_DEFPUSHBUTTON, 12, 414, 100, 28},
    {IDC_DETAILS, L"BUTTON", WindowText::DetailsButton, kButton, 120, 414, 100, 28},
    {IDC_COPY, L"BUTTON", WindowText::CopyButton, kButton, 228, 414, 110, 28},
    {IDC_CLOSE, L"BUTTON", WindowText::CloseButton, kButton, 448, 414, 100, 28},
};

HFONT font = nullptr;

UINT DpiOf(HWND window)
{
    // Windows 10 1607 and later; before that, the system's DPI.
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi) {
        if (const UINT dpi = getDpi(window)) {
            return dpi;
        }
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

HFONT MessageFont(UINT dpi)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        return nullptr;
    }
    // The metrics are the system's DPI's; the window may be on another monitor.
    const HDC screen = GetDC(nullptr);
    const int systemDpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                                            systemDpi > 0 ? systemDpi : 96);
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace

SIZE DesignSize()
{
    return SIZE{kWidth, kHeight};
}

void CreateControls(HWND window)
{
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    for (const Placement& p : kPlacements) {
        const std::wstring text = p.text == kNone ? std::wstring() : WideFromUtf8(Say(p.text));
        CreateWindowExW(0, p.className, text.c_str(), p.style, 0, 0, 0, 0, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(p.id)), instance, nullptr);
    }
    SendDlgItemMessageW(window, IDC_PROGRESS, PBM_SETRANGE32, 0, 1000);
}

void LayOutControls(HWND window, bool resize)
{
    const UINT dpi = DpiOf(window);
    const auto scale = [dpi](int value) { return MulDiv(value, static_cast<int>(dpi), 96); };
    const HFONT previous = font;
    font = MessageFont(dpi);
    for (const Placement& p : kPlacements) {
        const HWND control = GetDlgItem(window, p.id);
        MoveWindow(control, scale(p.x), scale(p.y), scale(p.width), scale(p.height), FALSE);
        if (font) {
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
    }
    if (previous) {
        DeleteObject(previous);
    }
    if (resize) {
        RECT frame = {0, 0, scale(kWidth), scale(kHeight)};
        AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
        SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(window, nullptr, TRUE);
}

void ReleaseControls()
{
    if (font) {
        DeleteObject(font);
        font = nullptr;
    }
}

void SetText(HWND window, int id, const std::string& utf8)
{
    SetDlgItemTextW(window, id, WideFromUtf8(utf8).c_str());
}

void Enable(HWND window, int id, bool enabled)
{
    EnableWindow(GetDlgItem(window, id), enabled);
}

void Show(HWND window, int id, bool shown)
{
    ShowWindow(GetDlgItem(window, id), shown ? SW_SHOW : SW_HIDE);
}
