// What the window asks of the shell: the Open dialog, a dropped file, the
// clipboard and the taskbar button's progress. Paths are UTF-8.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

// Empty when the user cancelled.
std::string ChooseImageFile(HWND owner);
// Files dropped on the window come as WM_DROPFILES, from Explorer too when
// the window runs elevated.
void AcceptDroppedFiles(HWND window);
// The first file of a WM_DROPFILES; the drop is released.
std::string DroppedFile(HDROP drop);
bool CopyToClipboard(HWND owner, const std::string& utf8);

// The taskbar button's progress, where the system has ITaskbarList3: set up
// when the shell says the button exists (TaskbarButtonMessage()).
UINT TaskbarButtonMessage();
void AttachTaskbar(HWND window);
void TaskbarProgress(HWND window, unsigned long long done, unsigned long long total);
// Normal: no progress shown; error: the bar in red at its place.
void TaskbarEnd(HWND window, bool error);
void DetachTaskbar();
