// The window's words, UTF-8: whole sentences built on the procedure's and the
// console tool's failure words, so that both front ends tell the same story.
#pragma once

#include <string>

#include "programs/quorvel-updater/Findings.h"

std::string SearchingText();
std::string MouseText(const SearchResult& found);
// `name`: what the user chose ("image.s19"), empty for the embedded image.
std::string ImageText(const LoadedImage& loaded, const std::string& name);
// Asked before writing an image of the mouse's own version or an older one;
// empty when the image is newer.
std::string ConfirmationText(const std::string& mouseVersion, const FirmwareImage& image);
std::string StepText(UpdateStep step);
std::string ProgressText(size_t bytesSent, size_t totalBytes, unsigned chunk, unsigned chunks);
std::string EndText(const FinishedUpdate& finished);
// The library's message behind the Details button.
std::string DetailsText(const FinishedUpdate& finished);
