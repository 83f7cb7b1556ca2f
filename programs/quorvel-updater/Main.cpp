// quorvel-updater.exe [IMAGE]: the firmware updater for people who never open
// a command prompt. Its exit status is the console tool's, for scripts that
// start it.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "programs/core/Outcome.h"
#include "programs/core/QuorvelApi.h"
#include "programs/core/WideText.h"
#include "programs/quorvel-updater/UserLanguages.h"
#include "programs/quorvel-updater/Window.h"
#include "programs/quorvel-updater/WindowWords.h"
#include "programs/quorvel-updater/Worker.h"

namespace {

std::vector<std::string> Arguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) {
            arguments.push_back(Utf8FromWide(wide[i]));
        }
        LocalFree(wide);
    }
    return arguments;
}

int Refuse(WindowText text)
{
    MessageBoxW(nullptr, WideFromUtf8(Say(text)).c_str(), WideFromUtf8(Say(WindowText::Title)).c_str(),
                MB_OK | MB_ICONERROR);
    return kExitUsage;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    KeepDllSearchInSystemFolder();
    SpeakLanguage(LanguageFor(UserUiLanguages()));
    const std::vector<std::string> arguments = Arguments();
    if (arguments.size() == 1 && (arguments[0] == "/?" || arguments[0] == "-h" || arguments[0] == "--help")) {
        MessageBoxW(nullptr, WideFromUtf8(Say(WindowText::Usage)).c_str(), WideFromUtf8(Say(WindowText::Title)).c_str(),
                    MB_OK | MB_ICONINFORMATION);
        return kExitSuccess;
    }
    if (arguments.size() > 1) {
        return Refuse(WindowText::Usage);
    }
    const INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = kExitFailed;
    if (!StartWorker()) {
        Refuse(WindowText::NoWorker);
    } else if (const HWND window = CreateUpdaterWindow(instance, arguments.empty() ? "" : arguments[0], show)) {
        MSG message;
        BOOL got;
        while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
            // Tab, Enter, Escape and the access keys, as in a dialog.
            if (!IsDialogMessageW(window, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        status = got == 0 ? static_cast<int>(message.wParam) : kExitFailed;
    }
    StopWorker();
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return status;
}
