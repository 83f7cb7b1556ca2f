// What the worker thread does for the window: find the mouse, load an image,
// run the update. Each job posts its result to the window as a message whose
// lParam owns a heap object; the window takes it with TakeResult.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "programs/quorvel-updater/Findings.h"

enum : UINT {
    WM_APP_SEARCHED = WM_APP + 1,  // lParam: SearchResult*
    WM_APP_IMAGE,                  // lParam: CheckedImage*
    WM_APP_STEP,                   // wParam: UpdateStep
    WM_APP_CHUNK,                  // TakeProgress() has the chunk
    WM_APP_FINISHED,               // lParam: FinishedUpdate*
    WM_APP_COUNTED,                // wParam: the mice in update mode, as an int; -1: not counted
};

// The mouse's presence, version and whether it takes writes; the library is
// loaded from the program's folder by the first job that needs it.
void SearchJob(HWND window);
// How many mice are in update mode, for a window that waits for one.
void CountJob(HWND window);
// Unloads the library, so that the next job loads it afresh, with no pipe
// open: a mouse plugged in again is reached only by a new connection, which
// the library, holding its first one until it is unloaded, does not make.
void ForgetLibrary();
// `path` empty: the image embedded in the library.
void ImageJob(HWND window, std::string path);
// Steps, chunks and the end go to the window; `stop` is read before each
// step up to the update command and before each chunk.
void UpdateJob(HWND window, LoadedImage image, std::string path, bool allowReinstall, bool allowOlder,
               const std::atomic<bool>* stop);

// The latest acknowledged chunk, for WM_APP_CHUNK; the next chunk posts
// another message.
UpdateProgress TakeProgress();

template <typename Result>
std::unique_ptr<Result> TakeResult(LPARAM lParam)
{
    return std::unique_ptr<Result>(reinterpret_cast<Result*>(lParam));
}
