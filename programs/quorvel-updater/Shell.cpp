#include "programs/quorvel-updater/Shell.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "programs/core/WideText.h"
#include "programs/quorvel-updater/WindowWords.h"

namespace {

ITaskbarList3* taskbar = nullptr;

}  // namespace

std::string ChooseImageFile(HWND owner)
{
    std::vector<wchar_t> name(32768, L'\0');
    // Pairs of a description and its pattern, each ended by a zero, and one more zero at the end.
    const std::wstring filter = WideFromUtf8(Say(WindowText::ImageFilesFilter)) + L'\0' + L"*.s19" + L'\0' +
                                WideFromUtf8(Say(WindowText::AllFilesFilter)) + L'\0' + L"*.*" + L'\0';
    const std::wstring title = WideFromUtf8(Say(WindowText::ChooseTitle));
    // The person's Documents, not the program's folder, where no image of theirs lies.
    std::wstring documents;
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &known))) {
        documents = known;
    }
    CoTaskMemFree(known);
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrInitialDir = documents.empty() ? nullptr : documents.c_str();
    // OPENFILENAMEW: OFN_NOCHANGEDIR "is ineffective for GetOpenFileName":
    // the dialog leaves the process's current folder where the person
    // browsed to, and moves it while it is open. The window opens it only
    // while no image is being read or exported (Window.cpp's Refresh).
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    return GetOpenFileNameW(&dialog) ? Utf8FromWide(name.data()) : std::string();
}

void AcceptDroppedFiles(HWND window)
{
    DragAcceptFiles(window, TRUE);
    // Run as administrator, the window would take no drop from Explorer:
    // User Interface Privilege Isolation blocks the messages of a drop from
    // a process of lower integrity. ChangeWindowMessageFilterEx with
    // MSGFLT_ALLOW lets a message reach this window "regardless of the
    // source of the message, even it comes from a lower privileged process".
    // WM_DROPFILES goes with WM_COPYDATA and WM_COPYGLOBALDATA (0x0049, in no
    // header), which a drop from another process needs too.
    constexpr UINT kCopyGlobalData = 0x0049;
    for (const UINT message : {static_cast<UINT>(WM_DROPFILES), static_cast<UINT>(WM_COPYDATA), kCopyGlobalData}) {
        ChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr);
    }
}

std::string DroppedFile(HDROP drop)
{
    std::string path;
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (length > 0) {
        std::wstring name(length + 1, L'\0');
        if (DragQueryFileW(drop, 0, name.data(), length + 1) == length) {
            name.resize(length);
            path = Utf8FromWide(name);
        }
    }
    DragFinish(drop);
    return path;
}

bool CopyToClipboard(HWND owner, const std::string& utf8)
{
    const std::wstring text = WideFromUtf8(utf8);
    const size_t size = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    bool ok = false;
    if (memory) {
        if (void* target = GlobalLock(memory)) {
            CopyMemory(target, text.c_str(), size);
            GlobalUnlock(memory);
            // Another program may hold the clipboard open for a moment.
            bool open = false;
            for (int attempt = 0; attempt < 10 && !(open = OpenClipboard(owner)); ++attempt) {
                Sleep(20);
            }
            if (open) {
                EmptyClipboard();
                // From here on the clipboard owns the memory.
                ok = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
                CloseClipboard();
            }
        }
        if (!ok) {
            GlobalFree(memory);
        }
    }
    return ok;
}

UINT TaskbarButtonMessage()
{
    static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

void AttachTaskbar(HWND)
{
    if (!taskbar &&
        FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&taskbar)))) {
        taskbar = nullptr;
    }
    if (taskbar && FAILED(taskbar->HrInit())) {
        taskbar->Release();
        taskbar = nullptr;
    }
}

void TaskbarProgress(HWND window, unsigned long long done, unsigned long long total)
{
    if (taskbar) {
        taskbar->SetProgressState(window, TBPF_NORMAL);
        taskbar->SetProgressValue(window, done, total);
    }
}

void TaskbarEnd(HWND window, bool error)
{
    if (taskbar) {
        taskbar->SetProgressState(window, error ? TBPF_ERROR : TBPF_NOPROGRESS);
    }
}

void DetachTaskbar()
{
    if (taskbar) {
        taskbar->Release();
        taskbar = nullptr;
    }
}
