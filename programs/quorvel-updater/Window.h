// The updater's one window: what it shows from the search to the end of an
// update, and the exit status it leaves for a script.
#pragma once

#include <windows.h>

#include <string>

constexpr const wchar_t* kWindowClass = L"QuorvelUpdaterWindow";

// `imagePath` empty: the image embedded in the library. Starts the search
// and the image's check on the worker thread.
HWND CreateUpdaterWindow(HINSTANCE instance, const std::string& imagePath, int show);
// The tool's exit status for what the window ended with.
int UpdaterExitStatus();
