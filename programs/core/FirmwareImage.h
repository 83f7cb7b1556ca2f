// An image file as the updater sends it, checked before anything is sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FirmwareImage {
    std::string name;            // the file, as the user named it
    std::vector<uint8_t> bytes;  // the file as it is stored: what goes on the wire
    std::string version;         // from the header "QVFW <version>"
    double versionNumber = 0.0;  // the same as the mouse will report it
    uint32_t crc = 0;
};

struct ImageCheck {
    bool ok = false;
    std::string error;  // "<name>:<line>: <what is wrong>", or "<name>: ..." for the whole file
    bool unreadable = false;  // the file could not be read at all: no verdict on an image
    FirmwareImage image;
};

// The mouse takes no larger image.
constexpr size_t kMaximumImageBytes = 1024 * 1024;

ImageCheck CheckImage(std::string name, std::vector<uint8_t> bytes);
ImageCheck ReadImageFile(const std::string& path);

// The number the library's GetFirmwareVersion makes of a version text: its
// leading decimal number; 0 when the text starts with none.
double VersionNumber(const std::string& text);
// The shortest text that reads back as the number, "1.06" rather than "1.060000".
std::string VersionText(double version);
// A version the mouse reports, written with as many decimals as `like` (an
// image's version text; two when empty) where that reads back as the same
// number: 1.0 like "1.00" is "1.00", 1.05 like "2.1" is "1.05".
std::string VersionAsShown(double version, const std::string& like);
