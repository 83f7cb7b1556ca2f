// The window's controls: standard ones only, so that screen readers and the
// test driver read their texts (WM_GETTEXT), in the system's colours and
// message font, placed from the top down by the size of their words at the
// monitor's DPI; a hidden control takes no room.
#pragma once

#include <windows.h>

#include <string>

#include "programs/quorvel-updater/ControlIds.h"


// From WM_NCCREATE: the caption and borders at the window's DPI.
void ScaleFrameWithDpi(HWND window);
void CreateControls(HWND window);
// Fonts, icons and positions for the window's current DPI, and the window's size.
void LayOutControls(HWND window);
// Positions and the window's height again, for texts that changed.
void FitControls(HWND window);
// A first window size, at 96 DPI, before the controls are measured.
SIZE DesignSize();
// The icon beside the status at the end of an update.
void ShowEndIcon(HWND window, bool warning);
void ReleaseControls();

void SetText(HWND window, int id, const std::string& utf8);
void Enable(HWND window, int id, bool enabled);
void Show(HWND window, int id, bool shown);
