// qv_wine_window_driver.exe STEP...: drives Quorvel Updater's window from
// another process of the same Wine prefix, as a person would, through
// standard window messages and the system's input queue: it reads every
// control's text (WM_GETTEXT), the progress bar's position (PBM_GETPOS),
// presses buttons (BM_CLICK), types keys as a keyboard does (SendInput, to
// whatever has the focus) and answers the message boxes the window asks. One line per step, in the test
// host's format: "begin N NAME", then "end N NAME result=1|0 ..." (1: the state
// waited for was reached), and "done" after the last step.
//
//   wait ID TEXT        until control ID's text contains TEXT
//   enabled ID 0|1      until control ID is disabled / enabled
//   visible ID 0|1      until control ID is hidden / shown
//   progress MIN        until the progress bar's position is MIN or more (of 1000)
//   click ID            presses the button
//   key KEYS            KEYS ("escape", "tab", "shift+tab", "alt+u", "enter",
//                       "space") typed on the keyboard: they reach whatever has the focus
//   focus ID            until control ID of the window has the keyboard focus
//   close               the window's close box (WM_CLOSE)
//   dialog TEXT         until the window shows a message box whose text contains TEXT
//   answer yes|no|ok    presses that button of the message box
//   open PATH           types PATH into the Open dialog and presses Open
//   nodialog MS         no message box appears within MS
//   texts               every control's text
//   layout              until every shown control is inside the window, none over another,
//                       and each text whole in its control, measured in the window's font;
//                       with the room left right of and below the controls
//   where ID            control ID's rectangle and the window's client area, on the screen, and
//                       the system's colours of windows and buttons as this process has them
//   clipboard           the clipboard's text
//   await FILE          until FILE exists (the Linux side's signal)
//   shot NAME           "shot-NAME": the Linux side takes a screenshot, then creates NAME.shot
//   gone                until the window no longer exists
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "programs/quorvel-updater/ControlIds.h"

namespace {

constexpr DWORD kPatienceMs = 15000;
constexpr wchar_t kWindowClass[] = L"QuorvelUpdaterWindow";
constexpr wchar_t kTitle[] = L"Quorvel Updater";

std::string Utf8(const std::wstring& text)
{
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::wstring TextOf(HWND control)
{
    // SendMessageTimeout: a window busy in a modal loop still answers, a hung one must not hang the driver.
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) {
        return {};
    }
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        2000, &copied);
    text.resize(copied);
    return text;
}

HWND Window()
{
    return FindWindowW(kWindowClass, nullptr);
}

HWND Control(int id)
{
    const HWND window = Window();
    return window ? GetDlgItem(window, id) : nullptr;
}

template <typename Condition>
bool WaitFor(Condition condition, DWORD patience = kPatienceMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition()) {
            return true;
        }
        if (GetTickCount() - start > patience) {
            return false;
        }
        Sleep(10);
    }
}

// A message box or the Open dialog of the updater's: a top-level dialog of
// the window's thread.
struct DialogSearch {
    HWND found = nullptr;
};

BOOL CALLBACK TakeDialog(HWND candidate, LPARAM context)
{
    wchar_t name[16] = {};
    GetClassNameW(candidate, name, 16);
    if (std::wstring(name) == L"#32770" && IsWindowVisible(candidate)) {
        reinterpret_cast<DialogSearch*>(context)->found = candidate;
        return FALSE;
    }
    return TRUE;
}

// The message box the updater shows before any window of its own (its usage).
HWND BoxWithoutWindow()
{
    return FindWindowW(L"#32770", kTitle);
}

HWND DialogOfUpdater()
{
    DialogSearch search;
    if (const HWND window = Window()) {
        EnumThreadWindows(GetWindowThreadProcessId(window, nullptr), TakeDialog, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    return BoxWithoutWindow();
}

// Every static text of a message box, the question first.
std::string DialogText(HWND dialog)
{
    std::string text;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[16] = {};
        GetClassNameW(child, name, 16);
        if (std::wstring(name) == L"Static") {
            text += Utf8(TextOf(child));
        }
    }
    return text;
}

// The Open dialog's file name field: edt1, or the edit inside cmb13 (inside
// a ComboBoxEx where the dialog has one).
struct FieldSearch {
    HWND found = nullptr;
};

BOOL CALLBACK TakeField(HWND child, LPARAM context)
{
    wchar_t name[16] = {};
    GetClassNameW(child, name, 16);
    const int id = GetDlgCtrlID(child);
    if (std::wstring(name) == L"Edit" && (id == 1148 || id == 1152)) {
        reinterpret_cast<FieldSearch*>(context)->found = child;
        return FALSE;
    }
    return TRUE;
}

HWND FileNameField(HWND dialog)
{
    FieldSearch search;
    EnumChildWindows(dialog, TakeField, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK ListChild(HWND child, LPARAM context)
{
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    *reinterpret_cast<std::string*>(context) += Utf8(name) + "#" + std::to_string(GetDlgCtrlID(child)) + " ";
    return TRUE;
}

// What a dialog holds, for a report when a control is not found.
std::string ChildList(HWND dialog)
{
    std::string list;
    EnumChildWindows(dialog, ListChild, reinterpret_cast<LPARAM>(&list));
    return list;
}

std::string AllTexts()
{
    std::string fields;
    const HWND window = Window();
    for (HWND child = window ? GetWindow(window, GW_CHILD) : nullptr; child; child = GetWindow(child, GW_HWNDNEXT)) {
        fields += " c" + std::to_string(GetDlgCtrlID(child)) + "=" + Quote(Utf8(TextOf(child)));
    }
    return fields;
}

std::string Clipboard()
{
    std::string text;
    // Opened only once there is text: an open clipboard would keep the updater from copying.
    if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(nullptr)) {
        if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
                text = Utf8(wide);
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
    }
    return text;
}

std::wstring Wide(const char* text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
    out.resize(out.size() - 1);
    return out;
}

// The control that has the keyboard focus in the updater's thread.
HWND Focused()
{
    const HWND window = Window();
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return window && GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

WORD KeyOf(const std::string& name)
{
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        return static_cast<WORD>(std::toupper(static_cast<unsigned char>(name[0])));
    }
    static const struct {
        const char* name;
        WORD key;
    } kKeys[] = {{"escape", VK_ESCAPE}, {"enter", VK_RETURN}, {"tab", VK_TAB}, {"space", VK_SPACE},
                 {"alt", VK_MENU},      {"shift", VK_SHIFT},  {"ctrl", VK_CONTROL}};
    for (const auto& k : kKeys) {
        if (name == k.name) {
            return k.key;
        }
    }
    return 0;
}

// "alt+u": the modifiers down, the key down and up, the modifiers up, in one
// SendInput, so that no other input comes between them.
bool Type(const std::string& keys)
{
    std::vector<WORD> held;
    for (size_t at = 0;;) {
        const size_t plus = keys.find('+', at);
        const WORD key = KeyOf(keys.substr(at, plus == std::string::npos ? std::string::npos : plus - at));
        if (!key) {
            return false;
        }
        held.push_back(key);
        if (plus == std::string::npos) {
            break;
        }
        at = plus + 1;
    }
    std::vector<INPUT> inputs;
    const auto add = [&inputs](WORD key, bool up) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    for (const WORD key : held) {
        add(key, false);
    }
    for (auto key = held.rbegin(); key != held.rend(); ++key) {
        add(*key, true);
    }
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

// The message font as the updater takes it, bold for its warning; the
// driver is DPI aware, so that the system's metrics are the window's.
HFONT WindowFont(bool bold)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    if (bold) {
        metrics.lfMessageFont.lfWeight = FW_BOLD;
    }
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

// The room the text needs, in lines of `width` pixels (0: one line), as a
// static draws it: a word longer than a line widens the box, unless the
// control breaks such words as an edit control does.
SIZE Needed(HDC dc, const std::wstring& text, int width, UINT format)
{
    RECT box = {0, 0, width ? width : 32767, 0};
    DrawTextW(dc, text.c_str(), -1, &box, DT_CALCRECT | (width ? DT_WORDBREAK : DT_SINGLELINE) | format);
    return SIZE{box.right, box.bottom};
}

int ScreenDpi()
{
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// What is wrong with the window's layout, empty when nothing.
std::string LayoutProblems()
{
    const HWND window = Window();
    RECT client = {};
    GetClientRect(window, &client);
    struct Placed {
        int id;
        RECT rect;
    };
    std::vector<Placed> shown;
    std::string problems;
    const HDC dc = GetDC(window);
    const HFONT normal = WindowFont(false);
    const HFONT bold = WindowFont(true);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) {
            continue;
        }
        const int id = GetDlgCtrlID(child);
        RECT rect = {};
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        const std::string name = " c" + std::to_string(id);
        if (rect.left < 0 || rect.top < 0 || rect.right > client.right || rect.bottom > client.bottom) {
            problems += name + " outside the window (" + std::to_string(rect.right) + "," + std::to_string(rect.bottom) +
                        " of " + std::to_string(client.right) + "," + std::to_string(client.bottom) + ")";
        }
        for (const Placed& other : shown) {
            RECT both = {};
            if (IntersectRect(&both, &rect, &other.rect)) {
                problems += name + " over c" + std::to_string(other.id);
            }
        }
        shown.push_back({id, rect});
        wchar_t kind[16] = {};
        GetClassNameW(child, kind, 16);
        const std::wstring text = TextOf(child);
        const bool icon = (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
        if (text.empty() || icon) {
            continue;
        }
        SelectObject(dc, id == IDC_WARNING ? bold : normal);
        const int width = rect.right - rect.left;
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if (std::wstring(kind) == L"Static") {
            const SIZE needed = Needed(dc, text, width, (style & SS_EDITCONTROL ? DT_EDITCONTROL : 0) |
                                                            (style & SS_NOPREFIX ? DT_NOPREFIX : 0));
            if (needed.cy > rect.bottom - rect.top) {
                problems += name + " cut off below";
            }
            if (needed.cx > width) {
                problems += name + " cut off at the right";
            }
        } else if (std::wstring(kind) == L"Button" && Needed(dc, text, 0, 0).cx + 8 > width) {
            problems += name + " cut off at the sides";
        }
    }
    ReleaseDC(window, dc);
    DeleteObject(normal);
    DeleteObject(bold);
    return problems;
}

// " left=.. top=.. right=.. bottom=..", each name after `prefix`.
std::string Rectangle(const std::string& prefix, const RECT& rect)
{
    return " " + prefix + "left=" + std::to_string(rect.left) + " " + prefix + "top=" + std::to_string(rect.top) +
           " " + prefix + "right=" + std::to_string(rect.right) + " " + prefix + "bottom=" + std::to_string(rect.bottom);
}

// The step's words: "wait 101 No mouse" gives {"wait", "101", "No mouse"}.
std::vector<std::string> Words(const std::string& step, size_t count)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at <= step.size() && words.size() + 1 < count) {
        const size_t space = step.find(' ', at);
        if (space == std::string::npos) {
            break;
        }
        words.push_back(step.substr(at, space - at));
        at = space + 1;
    }
    words.push_back(step.substr(at));
    words.resize(count);
    return words;
}

// Runs one step; the fields after "result=".
std::string Run(const std::string& step, bool* reached)
{
    const std::vector<std::string> w = Words(step, 3);
    const std::string& name = w[0];
    const int id = std::atoi(w[1].c_str());
    std::string fields;
    bool ok = false;
    if (name == "wait") {
        ok = WaitFor([&] { return Utf8(TextOf(Control(id))).find(w[2]) != std::string::npos; });
        fields = " text=" + Quote(Utf8(TextOf(Control(id))));
    } else if (name == "enabled" || name == "visible") {
        const bool want = w[2] == "1";
        ok = WaitFor([&] {
            const HWND control = Control(id);
            return control && (name == "enabled" ? IsWindowEnabled(control) != 0 : IsWindowVisible(control) != 0) == want;
        });
    } else if (name == "progress") {
        DWORD_PTR position = 0;
        ok = WaitFor([&] {
            const HWND bar = Control(IDC_PROGRESS);
            return bar && SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &position) &&
                   static_cast<int>(position) >= id;
        });
        fields = " position=" + std::to_string(position);
    } else if (name == "click") {
        const HWND button = Control(id);
        // Posted: the click may open a message box, whose modal loop a sent message would wait for.
        ok = button && IsWindowEnabled(button) && PostMessageW(button, BM_CLICK, 0, 0);
    } else if (name == "key") {
        ok = Type(w[1]);
    } else if (name == "focus") {
        ok = WaitFor([&] { return Focused() == Control(id) && Control(id) != nullptr; });
        fields = " focus=" + std::to_string(GetDlgCtrlID(Focused()));
    } else if (name == "close") {
        const HWND window = Window();
        ok = window && PostMessageW(window, WM_CLOSE, 0, 0);
    } else if (name == "dialog") {
        const std::string want = step.substr(std::min(step.size(), name.size() + 1));
        HWND dialog = nullptr;
        ok = WaitFor([&] {
            dialog = DialogOfUpdater();
            return dialog && DialogText(dialog).find(want) != std::string::npos;
        });
        fields = " text=" + Quote(dialog ? DialogText(dialog) : "");
    } else if (name == "answer") {
        const HWND dialog = DialogOfUpdater();
        const int answer = w[1] == "yes" ? IDYES : w[1] == "ok" ? IDOK : IDNO;
        const HWND button = dialog ? GetDlgItem(dialog, answer) : nullptr;
        ok = button && PostMessageW(button, BM_CLICK, 0, 0) &&
             WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
    } else if (name == "nodialog") {
        ok = !WaitFor([] { return DialogOfUpdater() != nullptr; }, static_cast<DWORD>(id));
    } else if (name == "open") {
        const std::wstring path = Wide(step.substr(std::min(step.size(), name.size() + 1)).c_str());
        HWND dialog = nullptr;
        HWND field = nullptr;
        ok = WaitFor([&] { return (dialog = DialogOfUpdater()) && (field = FileNameField(dialog)); });
        if (!ok && dialog) {
            fields = " text=" + Quote(ChildList(dialog));
        }
        DWORD_PTR set = 0;
        ok = ok && field &&
             SendMessageTimeoutW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_ABORTIFHUNG,
                                 2000, &set) &&
             PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0) &&
             WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
    } else if (name == "layout") {
        // Waited for: the window moves its controls after each change of its texts.
        std::string problems;
        ok = WaitFor([&] { return (problems = Window() ? LayoutProblems() : " no window").empty(); }, 2000);
        RECT client = {};
        GetClientRect(Window(), &client);
        // The room the client area leaves right of and below every shown
        // control: the window's frame was sized for exactly its margin.
        LONG right = 0;
        LONG bottom = 0;
        for (HWND child = GetWindow(Window(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            RECT rect = {};
            if (IsWindowVisible(child) && GetWindowRect(child, &rect)) {
                MapWindowPoints(nullptr, Window(), reinterpret_cast<POINT*>(&rect), 2);
                right = std::max(right, rect.right);
                bottom = std::max(bottom, rect.bottom);
            }
        }
        fields = " dpi=" + std::to_string(ScreenDpi()) + " width=" + std::to_string(client.right) +
                 " height=" + std::to_string(client.bottom) + " rightmargin=" + std::to_string(client.right - right) +
                 " bottommargin=" + std::to_string(client.bottom - bottom) + " problems=" + Quote(problems);
    } else if (name == "where") {
        const HWND window = Window();
        const HWND control = Control(id);
        RECT client = {};
        RECT rect = {};
        ok = control && GetClientRect(window, &client) && GetWindowRect(control, &rect);
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
        fields = Rectangle("", rect) + Rectangle("window", client);
        static const struct {
            const char* name;
            int index;
        } kColours[] = {{"colourwindow", COLOR_WINDOW},
                        {"colourwindowtext", COLOR_WINDOWTEXT},
                        {"colourbuttonface", COLOR_BTNFACE},
                        {"colourbuttontext", COLOR_BTNTEXT}};
        for (const auto& colour : kColours) {
            const COLORREF c = GetSysColor(colour.index);
            fields += std::string(" ") + colour.name + "=\"" + std::to_string(GetRValue(c)) + " " +
                      std::to_string(GetGValue(c)) + " " + std::to_string(GetBValue(c)) + "\"";
        }
    } else if (name == "texts") {
        ok = Window() != nullptr;
        fields = AllTexts();
    } else if (name == "clipboard") {
        // Emptied when the driver started: only a copy of this run's fills it.
        std::string text;
        ok = WaitFor([&] { return !(text = Clipboard()).empty(); });
        // The window's own words when the copy failed.
        if (!ok) {
            text = Utf8(TextOf(Control(IDC_BYTES)));
        }
        fields = " text=" + Quote(text);
    } else if (name == "await") {
        const std::wstring file = Wide(w[1].c_str());
        ok = WaitFor([&] { return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; });
    } else if (name == "shot") {
        const std::wstring file = Wide((w[1] + ".shot").c_str());
        ok = WaitFor([&] { return GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES; });
    } else if (name == "gone") {
        ok = WaitFor([] { return Window() == nullptr; });
    } else {
        fields = " error=\"unknown step\"";
    }
    *reached = ok;
    return fields;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    SetProcessDPIAware();
    // The window appears once its program has started under Wine.
    const bool found = WaitFor([] { return Window() != nullptr || BoxWithoutWindow() != nullptr; });
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    std::printf("load ok=%d\n", found ? 1 : 0);
    std::fflush(stdout);
    int failed = 0;
    for (int i = 1; found && i < argc; ++i) {
        const std::string step = Utf8(argv[i]);
        const std::string name = Words(step, 2)[0];
        const std::string shown = name == "shot" ? "shot-" + Words(step, 2)[1] : name;
        std::printf("begin %d %s\n", i, shown.c_str());
        std::fflush(stdout);
        bool reached = false;
        const DWORD start = GetTickCount();
        const std::string fields = Run(step, &reached);
        std::printf("end %d %s result=%d ms=%lu%s\n", i, shown.c_str(), reached ? 1 : 0, GetTickCount() - start,
                    fields.c_str());
        std::fflush(stdout);
        failed += reached ? 0 : 1;
        if (!reached) {
            break;  // every later step depends on this state
        }
    }
    std::printf("done\n");
    std::fflush(stdout);
    return found && failed == 0 ? 0 : 1;
}
