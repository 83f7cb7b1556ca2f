// The window's sentences for what the worker found and how an update ended,
// from the procedure's facts and the window's own words (WindowWords.h).
#pragma once

#include <string>

#include "programs/quorvel-updater/Findings.h"
#include "programs/quorvel-updater/WindowWords.h"

std::string MouseText(const SearchResult& found);
// Whether the mouse may lack its driver, for the administrator's advice.
bool DriverMayBeMissing(const SearchResult& found);
std::string DriverAdviceText(bool wow64);
// `path`: what the user chose, empty for the embedded image.
std::string ImageText(const LoadedImage& loaded, const std::string& path);
// Behind the Details button once a file was refused: what is wrong with it
// and where; empty when nothing is.
std::string ImageDetailsText(const LoadedImage& loaded);
// Asked before writing an image of the mouse's own version or an older one;
// empty when the image is newer.
std::string ConfirmationText(const std::string& mouseVersion, const FirmwareImage& image);
std::string StepText(UpdateStep step);
// The phase a person reads while the update runs: preparing, writing, checking.
std::string PhaseText(UpdateStep step);
// `msLeft` < 0: not known yet.
std::string PercentText(unsigned percent, long long msLeft);
// Whether the mouse's firmware is older, the same or newer than the image's.
std::string VerdictText(double mouseVersion, const FirmwareImage& image);
std::string ProgressText(size_t bytesSent, size_t totalBytes, unsigned chunk, unsigned chunks);
// One plain sentence of how it ended, then what the mouse holds and what to do.
std::string EndText(const FinishedUpdate& finished);
// Behind the Details button: where it ended, the bytes and chunks, the library's message.
std::string DetailsText(const FinishedUpdate& finished);

// The report that Copy report puts on the clipboard, in English whatever the
// window speaks: the report's one sentence, the same as the console tool's
// document, and what the mouse holds in the window's words.
JsonLine CopiedReport(const FinishedUpdate& finished);
// What the mouse holds and needs, as the copied report says it; empty when
// the update reached no step's end.
std::string ReportStateText(const FinishedUpdate& finished);
