// The window's controls: standard ones only, so that screen readers and the
// test driver read their texts, laid out in 96-DPI units scaled to the
// monitor's DPI.
#pragma once

#include <windows.h>

#include <string>

#include "programs/quorvel-updater/ControlIds.h"


void CreateControls(HWND window);
// Fonts and positions for the window's current DPI; also the window's size
// when `resize`.
void LayOutControls(HWND window, bool resize);
// The window's client size at 96 DPI.
SIZE DesignSize();
void ReleaseControls();

void SetText(HWND window, int id, const std::string& utf8);
void Enable(HWND window, int id, bool enabled);
void Show(HWND window, int id, bool shown);
