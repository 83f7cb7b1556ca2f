#include "programs/quorvel-updater/Controls.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "programs/core/WideText.h"
#include "programs/quorvel-updater/LineBreaks.h"
#include "programs/quorvel-updater/WindowWords.h"

namespace {

struct Control {
    int id;
    const wchar_t* className;
    WindowText text;  // Count: none
    DWORD style;
};

constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// SS_EDITCONTROL: a word longer than the line (a file name) is broken, not cut off.
constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL;
// Marks a control that starts without words; CreateControls tests for it first, so Count itself is
// not passed to Say.
constexpr WindowText kNone = WindowText::Count;

// In tab order; statics take no focus, so the access keys are the buttons'.
const Control kControls[] = {
    {IDC_MOUSE_LABEL, L"STATIC", WindowText::MouseLabel, kLabel},
    {IDC_MOUSE, L"STATIC", kNone, kLabel},
    {IDC_RETRY, L"BUTTON", WindowText::RetryButton, kButton},
    {IDC_DRIVER, L"BUTTON", WindowText::DriverButton, kButton & ~WS_VISIBLE},
    {IDC_IMAGE_LABEL, L"STATIC", WindowText::ImageLabel, kLabel},
    {IDC_IMAGE, L"STATIC", kNone, kLabel},
    {IDC_CHOOSE, L"BUTTON", WindowText::ChooseButton, kButton},
    {IDC_EMBEDDED, L"BUTTON", WindowText::EmbeddedButton, kButton & ~WS_VISIBLE},
    {IDC_WARNING, L"STATIC", WindowText::DoNotUnplug, kLabel & ~WS_VISIBLE},
    {IDC_END_ICON, L"STATIC", kNone, (WS_CHILD | SS_ICON)},
    {IDC_STATUS, L"STATIC", kNone, kLabel},
    {IDC_PROGRESS, PROGRESS_CLASSW, kNone, WS_CHILD},
    {IDC_BYTES, L"STATIC", kNone, kLabel},
    // The details box's name for screen readers, never shown: an edit control
    // is named by the static created just before it ("Providing the Name
    // Property": the label found by GetWindow with GW_HWNDPREV), which
    // otherwise is the per-cent line; a label that would repeat what the
    // Details button says may be invisible ("Controls Without Caption
    // Properties").
    {IDC_DETAILS_LABEL, L"STATIC", WindowText::DetailsLabel, kLabel & ~WS_VISIBLE},
    {IDC_DETAILS_TEXT, L"EDIT", kNone, WS_CHILD | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY},
    {IDC_UPDATE, L"BUTTON", WindowText::UpdateButton, kButton | BS_DEFPUSHBUTTON},
    {IDC_DETAILS, L"BUTTON", WindowText::DetailsButton, kButton},
    {IDC_COPY, L"BUTTON", WindowText::CopyButton, kButton},
    {IDC_CLOSE, L"BUTTON", WindowText::CloseButton, kButton},
};

// At 96 DPI. The text column's width is fixed, so the window grows in height
// with its words and never in width with a long file name.
constexpr int kMargin = 12;
constexpr int kGap = 8;
constexpr int kTextWidth = 440;
constexpr int kButtonHeight = 28;
constexpr int kButtonPadding = 24;
constexpr int kMinButtonWidth = 88;
constexpr int kBarHeight = 18;
constexpr int kIconSize = 32;
constexpr int kDetailsLines = 6;

// Owned here, not by the controls: WM_SETFONT only lends a font, so one may be deleted only after
// the controls have been given another.
HFONT font = nullptr;
HFONT boldFont = nullptr;

HICON endIcon = nullptr;
const wchar_t* endIconName = nullptr;
HICON windowIcons[2] = {};  // small, big

// A function of Windows 10 1607 and later, null before.
template <typename Function>
Function User32Function(const char* name)
{
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

UINT DpiOf(HWND window)
{
    // Before 1607, the system's DPI.
    static const auto getDpi = User32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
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

// The caller owns the font returned and must delete it; null when the system's metrics cannot be
// read.
HFONT MessageFont(UINT dpi, bool bold)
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
    // A height of -12 on a 96 DPI system becomes -18 for a window at 144 DPI. The sign, which
    // tells character height from cell height, survives the scaling.
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                                            systemDpi > 0 ? systemDpi : 96);
    if (bold) {
        metrics.lfMessageFont.lfWeight = FW_BOLD;
    }
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

std::wstring TextOf(HWND control)
{
    // One more than the reported length, for the terminator that GetWindowTextW writes; the resize
    // then cuts the string to the characters really copied.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Japanese and Chinese texts of more than a line: the window breaks them
// into lines (LineBreaks.h) and draws them itself.
bool BreaksOwnLines(int id)
{
    const WindowLanguage language = SpokenLanguage();
    return (language == WindowLanguage::Japanese || language == WindowLanguage::ChineseSimplified) &&
           (id == IDC_MOUSE || id == IDC_IMAGE || id == IDC_STATUS || id == IDC_WARNING);
}

bool OwnerDrawn(HWND control)
{
    return (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_OWNERDRAW;
}

// The lines of `text` in `width` pixels in the DC's font.
std::vector<std::wstring> OwnLines(HDC dc, const std::wstring& text, int width)
{
    std::vector<std::wstring> lines;
    for (size_t at = 0;;) {
        const size_t newline = text.find(L'\n', at);
        std::wstring paragraph = text.substr(at, newline == std::wstring::npos ? std::wstring::npos : newline - at);
        if (!paragraph.empty() && paragraph.back() == L'\r') {
            paragraph.pop_back();
        }
        // GetTextExtentExPoint: with no lpnFit, the partial extents of every character.
        std::vector<int> ends(paragraph.size());
        SIZE size = {};
        if (!paragraph.empty()) {
            GetTextExtentExPointW(dc, paragraph.c_str(), static_cast<int>(paragraph.size()), 0, nullptr, ends.data(),
                                  &size);
        }
        const std::vector<LineSpan> spans = BreakLines(paragraph, ends, width);
        if (spans.empty()) {
            lines.emplace_back();
        }
        for (const LineSpan& span : spans) {
            lines.push_back(paragraph.substr(span.begin, span.end - span.begin));
        }
        if (newline == std::wstring::npos) {
            return lines;
        }
        at = newline + 1;
    }
}

struct Extent {
    int cx, cy;
};

// The text's size in the control's font, broken into lines of `width`
// pixels (0: one line).
Extent Measure(HWND control, int width)
{
    const HDC dc = GetDC(control);
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    std::wstring text = TextOf(control);
    if (text.empty()) {
        text = L" ";  // one line's height, for a text still to come
    }
    RECT box = {0, 0, width > 0 ? width : 32767, 0};
    if (width > 0 && OwnerDrawn(control)) {
        TEXTMETRICW metrics = {};
        GetTextMetricsW(dc, &metrics);
        box.bottom = static_cast<LONG>(OwnLines(dc, text, width).size()) * metrics.tmHeight;
    } else {
        const UINT wrap = width > 0 ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE;
        const UINT prefix = GetWindowLongW(control, GWL_STYLE) & SS_NOPREFIX ? DT_NOPREFIX : 0;
        DrawTextW(dc, text.c_str(), -1, &box, DT_CALCRECT | wrap | prefix);
    }
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return Extent{static_cast<int>(box.right - box.left), static_cast<int>(box.bottom - box.top)};
}

// Reads the control's own style bit. IsWindowVisible would also ask the parent, and every control
// would count as hidden while the window is not yet shown.
bool Shown(HWND window, int id)
{
    return (GetWindowLongW(GetDlgItem(window, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

// Places the controls from the top down at `dpi`; returns the client size.
SIZE Flow(HWND window, UINT dpi)
{
    const auto scale = [dpi](int value) { return MulDiv(value, static_cast<int>(dpi), 96); };
    const auto item = [window](int id) { return GetDlgItem(window, id); };
    const int margin = scale(kMargin);
    const int gap = scale(kGap);
    const int labelWidth = std::max(Measure(item(IDC_MOUSE_LABEL), 0).cx, Measure(item(IDC_IMAGE_LABEL), 0).cx);
    const int textX = margin + labelWidth + gap;
    const int textWidth = scale(kTextWidth);
    const int width = textX + textWidth + margin;
    const int fullWidth = width - 2 * margin;
    const int buttonHeight = scale(kButtonHeight);
    const auto buttonWidth = [&](int id) {
        return std::max(scale(kMinButtonWidth), Measure(item(id), 0).cx + scale(kButtonPadding));
    };
    // A text whose lines the window breaks is as wide again as the margin,
    // where a full stop or comma that hangs stands.
    const auto place = [margin](HWND control, int x, int y, int w, int h) {
        MoveWindow(control, x, y, OwnerDrawn(control) ? w + margin : w, h, FALSE);
    };

    int y = margin;
    // A label and its text, then the row's buttons where any is shown.
    const auto row = [&](int label, int text, std::initializer_list<int> buttons) {
        const int lineHeight = Measure(item(label), 0).cy;
        const int height = std::max(lineHeight, Measure(item(text), textWidth).cy);
        place(item(label), margin, y, labelWidth, lineHeight);
        place(item(text), textX, y, textWidth, height);
        y += height + gap;
        int x = textX;
        for (const int id : buttons) {
            if (Shown(window, id)) {
                place(item(id), x, y, buttonWidth(id), buttonHeight);
                x += buttonWidth(id) + gap;
            }
        }
        if (x != textX) {
            y += buttonHeight + gap;
        }
        y += gap;
    };
    row(IDC_MOUSE_LABEL, IDC_MOUSE, {IDC_RETRY, IDC_DRIVER});
    row(IDC_IMAGE_LABEL, IDC_IMAGE, {IDC_CHOOSE, IDC_EMBEDDED});

    if (Shown(window, IDC_WARNING)) {
        const int height = Measure(item(IDC_WARNING), fullWidth).cy;
        place(item(IDC_WARNING), margin, y, fullWidth, height);
        y += height + gap;
    }
    const bool icon = Shown(window, IDC_END_ICON);
    const int iconSize = scale(kIconSize);
    const int statusX = icon ? margin + iconSize + gap : margin;
    const int statusWidth = width - margin - statusX;
    // An empty status (no mouse yet) leaves no empty band.
    const bool status = icon || GetWindowTextLengthW(item(IDC_STATUS)) > 0;
    const int statusHeight = status ? Measure(item(IDC_STATUS), statusWidth).cy : 0;
    if (icon) {
        place(item(IDC_END_ICON), margin, y, iconSize, iconSize);
    }
    place(item(IDC_STATUS), statusX, y, statusWidth, statusHeight);
    if (status) {
        y += std::max(statusHeight, icon ? iconSize : 0) + gap;
    }
    if (Shown(window, IDC_PROGRESS)) {
        place(item(IDC_PROGRESS), margin, y, fullWidth, scale(kBarHeight));
        y += scale(kBarHeight) + gap / 2;
        const int bytesHeight = Measure(item(IDC_BYTES), fullWidth).cy;
        place(item(IDC_BYTES), margin, y, fullWidth, bytesHeight);
        y += bytesHeight + gap;
    } else {
        place(item(IDC_BYTES), margin, y, fullWidth, 0);
    }
    if (Shown(window, IDC_DETAILS_TEXT)) {
        const int height = Measure(item(IDC_MOUSE_LABEL), 0).cy * kDetailsLines + gap;
        place(item(IDC_DETAILS_TEXT), margin, y, fullWidth, height);
        y += height + gap;
    }
    y += gap;
    int x = margin;
    for (const int id : {IDC_UPDATE, IDC_DETAILS, IDC_COPY}) {
        place(item(id), x, y, buttonWidth(id), buttonHeight);
        x += buttonWidth(id) + gap;
    }
    place(item(IDC_CLOSE), width - margin - buttonWidth(IDC_CLOSE), y, buttonWidth(IDC_CLOSE), buttonHeight);
    y += buttonHeight + margin;
    return SIZE{width, y};
}

// The window's size around a client area of `client`. AdjustWindowRectEx
// measures the caption and borders at the system's DPI; from 1607 they are
// drawn at the window's (ScaleFrameWithDpi), which AdjustWindowRectExForDpi
// measures. Before 1607 the frame is the system DPI's wherever the window is.
SIZE FrameAround(HWND window, SIZE client, UINT dpi)
{
    static const auto adjustForDpi =
        User32Function<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const DWORD extended = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    RECT frame = {0, 0, client.cx, client.cy};
    if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, extended, dpi)) {
        frame = RECT{0, 0, client.cx, client.cy};
        AdjustWindowRectEx(&frame, style, FALSE, extended);
    }
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

// A system icon or the program's own at `size` pixels, for DestroyIcon:
// LoadIconWithScaleDown takes the next larger image and shrinks it, where
// LoadIcon gives the system DPI's size. It is comctl32's of version 6, which
// the manifest asks for; MinGW's import library lacks it.
HICON IconAt(HINSTANCE instance, const wchar_t* name, int size)
{
    using LoadScaledDown = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);
    static const auto load = reinterpret_cast<LoadScaledDown>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"comctl32.dll"), "LoadIconWithScaleDown")));
    HICON icon = nullptr;
    if (load && SUCCEEDED(load(instance, name, size, size, &icon))) {
        return icon;
    }
    return instance ? static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, size, size, 0))
                    : CopyIcon(LoadIconW(nullptr, name));
}

void ReplaceIcon(HICON* held, HICON icon)
{
    if (*held) {
        DestroyIcon(*held);
    }
    *held = icon;
}

void LoadEndIcon(HWND window, UINT dpi)
{
    if (endIconName) {
        ReplaceIcon(&endIcon, IconAt(nullptr, endIconName, MulDiv(kIconSize, static_cast<int>(dpi), 96)));
        SendDlgItemMessageW(window, IDC_END_ICON, STM_SETICON, reinterpret_cast<WPARAM>(endIcon), 0);
    }
}

// The caption's and the taskbar's icons at `dpi`: the class's are the
// system DPI's.
void LoadWindowIcons(HWND window, UINT dpi)
{
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    constexpr int kAppIconId = 1;  // Updater.rc
    const struct {
        WPARAM kind;
        int size;  // at 96 DPI
    } icons[] = {{ICON_SMALL, 16}, {ICON_BIG, kIconSize}};
    for (int i = 0; i < 2; ++i) {
        const int size = MulDiv(icons[i].size, static_cast<int>(dpi), 96);
        if (const HICON icon = IconAt(instance, MAKEINTRESOURCEW(kAppIconId), size)) {
            SendMessageW(window, WM_SETICON, icons[i].kind, reinterpret_cast<LPARAM>(icon));
            ReplaceIcon(&windowIcons[i], icon);
        }
    }
}

}  // namespace

void ScaleFrameWithDpi(HWND window)
{
    // Per Monitor v2 (Windows 10 1703) scales the caption and borders with
    // the window's DPI by itself; the per-monitor awareness of 1607, which
    // the manifest falls back to there, only after this call, made from
    // WM_NCCREATE ("EnableNonClientDpiScaling").
    static const auto enable = User32Function<BOOL(WINAPI*)(HWND)>("EnableNonClientDpiScaling");
    if (enable) {
        enable(window);
    }
}

// 12 * 3 + 110 + 440 = 586 wide, with 110 as an estimate of the label column; FitControls puts the
// measured size in its place.
SIZE DesignSize()
{
    return SIZE{kMargin * 3 + 110 + kTextWidth, 400};
}

void CreateControls(HWND window)
{
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    for (const Control& c : kControls) {
        const std::wstring text = c.text == kNone ? std::wstring() : WideFromUtf8(Say(c.text));
        // SS_OWNERDRAW: the window gets WM_DRAWITEM whenever the static is to
        // be drawn ("Static Control Styles").
        const DWORD style = BreaksOwnLines(c.id) ? (c.style & ~SS_TYPEMASK) | SS_OWNERDRAW : c.style;
        CreateWindowExW(0, c.className, text.c_str(), style, 0, 0, 0, 0, window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
    }
    SendDlgItemMessageW(window, IDC_PROGRESS, PBM_SETRANGE32, 0, 1000);
}

void LayOutControls(HWND window)
{
    const UINT dpi = DpiOf(window);
    const HFONT previous[] = {font, boldFont};
    font = MessageFont(dpi, false);
    boldFont = MessageFont(dpi, true);
    for (const Control& c : kControls) {
        const HFONT chosen = c.id == IDC_WARNING && boldFont ? boldFont : font;
        if (chosen) {
            SendMessageW(GetDlgItem(window, c.id), WM_SETFONT, reinterpret_cast<WPARAM>(chosen), FALSE);
        }
    }
    for (const HFONT old : previous) {
        if (old) {
            DeleteObject(old);
        }
    }
    LoadWindowIcons(window, dpi);
    LoadEndIcon(window, dpi);
    FitControls(window);
}

void FitControls(HWND window)
{
    const UINT dpi = DpiOf(window);
    const SIZE client = Flow(window, dpi);
    RECT now = {};
    GetClientRect(window, &now);
    if (now.right != client.cx || now.bottom != client.cy) {
        const SIZE frame = FrameAround(window, client, dpi);
        SetWindowPos(window, nullptr, 0, 0, frame.cx, frame.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The controls were moved without a redraw: the window and every control
    // are painted afresh. InvalidateRect of the window alone would leave a
    // moved button unpainted where it now stands (RedrawWindow,
    // RDW_ALLCHILDREN: "Includes child windows, if any, in the repainting").
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void ShowEndIcon(HWND window, bool warning)
{
    endIconName = warning ? IDI_WARNING : IDI_INFORMATION;
    LoadEndIcon(window, DpiOf(window));
}

void ReleaseControls()
{
    for (HFONT* f : {&font, &boldFont}) {
        if (*f) {
            DeleteObject(*f);
            *f = nullptr;
        }
    }
    for (HICON* icon : {&endIcon, &windowIcons[0], &windowIcons[1]}) {
        ReplaceIcon(icon, nullptr);
    }
}

void SetText(HWND window, int id, const std::string& utf8)
{
    const std::wstring text = WideFromUtf8(utf8);
    const HWND control = GetDlgItem(window, id);
    // Setting the same words again would cost a layout and a repaint of the whole window, seen as
    // flicker.
    if (TextOf(control) == text) {
        return;
    }
    SetWindowTextW(control, text.c_str());
    // The bytes line keeps its one line and the details their box; every
    // other text may take more lines or fewer.
    if (id != IDC_BYTES && id != IDC_DETAILS_TEXT) {
        FitControls(window);
    } else {
        InvalidateRect(control, nullptr, TRUE);
    }
}

void DrawOwnLines(const DRAWITEMSTRUCT& item)
{
    // In the colours a static is drawn in: those the parent's answer to
    // WM_CTLCOLORSTATIC sets in the DC, DefWindowProc's the system's.
    const HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(item.hwndItem), WM_CTLCOLORSTATIC,
                                                               reinterpret_cast<WPARAM>(item.hDC),
                                                               reinterpret_cast<LPARAM>(item.hwndItem)));
    FillRect(item.hDC, &item.rcItem, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
    const HGDIOBJ previous =
        SelectObject(item.hDC, reinterpret_cast<HGDIOBJ>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
    SetBkMode(item.hDC, TRANSPARENT);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(item.hDC, &metrics);
    int y = item.rcItem.top;
    const int margin = MulDiv(kMargin, static_cast<int>(DpiOf(GetParent(item.hwndItem))), 96);
    for (const std::wstring& line :
         OwnLines(item.hDC, TextOf(item.hwndItem), item.rcItem.right - item.rcItem.left - margin)) {
        TextOutW(item.hDC, item.rcItem.left, y, line.c_str(), static_cast<int>(line.size()));
        y += metrics.tmHeight;
    }
    SelectObject(item.hDC, previous);
}

void SetDefaultButton(HWND window, int id)
{
    // Not a dialog, so no DM_SETDEFID: as DefDlgProc does for it, each
    // button's border is set with BM_SETSTYLE.
    for (const int button : {IDC_UPDATE, IDC_CLOSE}) {
        SendDlgItemMessageW(window, button, BM_SETSTYLE, button == id ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

// Needs no new layout: a disabled control keeps its place and size.
void Enable(HWND window, int id, bool enabled)
{
    EnableWindow(GetDlgItem(window, id), enabled);
}

void Show(HWND window, int id, bool shown)
{
    // The visibility has to change before FitControls, because Flow reads the style bit to decide
    // what gets room. A call that changes nothing skips both.
    if (Shown(window, id) != shown) {
        ShowWindow(GetDlgItem(window, id), shown ? SW_SHOW : SW_HIDE);
        FitControls(window);
    }
}
