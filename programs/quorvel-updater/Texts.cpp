#include "programs/quorvel-updater/Texts.h"

#include "programs/core/FailureWords.h"

namespace {

// The console's words, made into a sentence of the window: a capital first
// letter (unless it goes on one), no command-line quoting, a full stop.
std::string Sentence(const std::string& text, bool capital = true)
{
    std::string plain;
    for (const char c : text) {
        if (c != '`') {
            plain += c;
        }
    }
    if (capital && !plain.empty() && plain[0] >= 'a' && plain[0] <= 'z') {
        plain[0] = static_cast<char>(plain[0] - 'a' + 'A');
    }
    if (!plain.empty() && plain.back() != '.' && plain.back() != '?') {
        plain += '.';
    }
    return plain;
}

std::string Version(double version)
{
    return VersionAsShown(version, "");
}

}  // namespace

std::string SearchingText()
{
    return "Searching for the mouse...";
}

std::string MouseText(const SearchResult& found)
{
    const std::string version = found.info.version > 0 ? Version(found.info.version) : "";
    switch (found.error) {
    case ErrorCode::None:
        return "Firmware version " + version + ". The mouse takes firmware updates.";
    case ErrorCode::NoMouse:
        return "No mouse in update mode was found. Plug the mouse in and put it in update mode, then press "
               "Retry.\r\n" + Sentence(found.advice);
    case ErrorCode::SeveralMice:
        return Sentence(found.problem) + " Unplug the others or take them out of update mode, then press Retry.";
    case ErrorCode::Refused:
        return "Firmware version " + version + ". The mouse does not take firmware updates now: put it in "
               "update mode again, then press Retry.";
    case ErrorCode::LibraryMissing:
        return "The updater is incomplete: " + Sentence(found.problem, false) + " Install it again.";
    default:
        return "The mouse was found but could not be read: " + Sentence(found.problem, false) +
               (found.advice.empty() ? "" : "\r\n" + Sentence(found.advice)) + " Press Retry to try again.";
    }
}

std::string ImageText(const LoadedImage& loaded, const std::string& name)
{
    const std::string shown = name.empty() ? "Embedded image" : name;
    if (loaded.error == ErrorCode::ImageRefused) {
        return shown + " was refused: " + Sentence(loaded.problem, false) + " Choose another file.";
    }
    if (loaded.error != ErrorCode::None) {
        return Sentence(loaded.problem);
    }
    const FirmwareImage& image = loaded.image;
    return shown + ": version " + image.version + ", " + std::to_string(image.bytes.size()) + " bytes in " +
           std::to_string(ChunksOf(image)) + " chunks. A good image.";
}

std::string ConfirmationText(const std::string& mouseVersion, const FirmwareImage& image)
{
    const double mouse = VersionNumber(mouseVersion);
    if (mouse == image.versionNumber) {
        return "The mouse already runs version " + mouseVersion + ". Write version " + image.version +
               " again?\r\n\r\nA reinstall cannot be proven: the mouse reports the same version whether or not "
               "it took the image.";
    }
    if (mouse > image.versionNumber) {
        return "Version " + image.version + " is older than the mouse's " + mouseVersion +
               ". Write the older version?";
    }
    return {};
}

std::string StepText(UpdateStep step)
{
    return "Step " + std::to_string(StepNumber(step)) + " of 8: " + StepDescription(step) +
           (step == UpdateStep::WriteChunk || step == UpdateStep::ReadChunkAck ? "s" : "") + ".";
}

std::string ProgressText(size_t bytesSent, size_t totalBytes, unsigned chunk, unsigned chunks)
{
    return std::to_string(bytesSent) + " of " + std::to_string(totalBytes) + " bytes, chunk " +
           std::to_string(chunk) + " of " + std::to_string(chunks);
}

std::string EndText(const FinishedUpdate& finished)
{
    const FlashReport& report = finished.report;
    switch (report.error) {
    case ErrorCode::None:
        return "Firmware updated: " + report.oldVersion + " \u2192 " + report.newVersion;
    case ErrorCode::Unverified:
        return "The image was written and every part acknowledged, but the mouse ran version " +
               report.oldVersion + " already: whether it took the image cannot be proven.";
    case ErrorCode::Interrupted:
        return "Stopped before " + report.where + ". " + Sentence(report.state);
    case ErrorCode::SameVersion:
    case ErrorCode::OlderVersion:
        // The mouse is no longer the one the window asked about.
        return "Nothing was written: the mouse now runs version " + report.oldVersion +
               ". Press Retry, then Update again.";
    case ErrorCode::ImageRefused:
    case ErrorCode::LibraryMissing:
    case ErrorCode::IoError:
        return Sentence(report.message);
    default:
        break;
    }
    const FailureWords words = DescribeFailure(finished.result.failure, false);
    return "The update failed at " + report.where + ": " + Sentence(words.words, false) + "\r\n" +
           Sentence(report.state);
}

std::string DetailsText(const FinishedUpdate& finished)
{
    const std::string& library = finished.result.failure.libraryMessage;
    if (!finished.report.stepped) {
        return "The library reported no failure.";
    }
    return library.empty() ? "The library recorded no message for this failure." : "Library message: " + library;
}
