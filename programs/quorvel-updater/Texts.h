// The window's sentences for what the worker found and how an update ended,
// from the procedure's facts and the window's own words (WindowWords.h).
#pragma once

#include <string>

#include "programs/quorvel-updater/Findings.h"
#include "programs/quorvel-updater/WindowWords.h"

std::string MouseText(const SearchResult& found);
// `path`: what the user chose, empty for the embedded image.
std::string ImageText(const LoadedImage& loaded, const std::string& path);
// Asked before writing an image of the mouse's own version or an older one;
// empty when the image is newer.
std::string ConfirmationText(const std::string& mouseVersion, const FirmwareImage& image);
std::string StepText(UpdateStep step);
std::string ProgressText(size_t bytesSent, size_t totalBytes, unsigned chunk, unsigned chunks);
std::string EndText(const FinishedUpdate& finished);
// The library's message behind the Details button.
std::string DetailsText(const FinishedUpdate& finished);

// The sentences of the report that Copy report puts on the clipboard, in
// English whatever the window speaks.
extern const FlashWords kWindowFlashWords;
