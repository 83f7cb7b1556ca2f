// An image file as the updater sends it, checked before anything is sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "srecord/SRecord.h"

struct FirmwareImage {
    std::string name;            // the file, as the user named it
    std::vector<uint8_t> bytes;  // the file as it is stored: what goes on the wire
    std::string version;         // from the header "QVFW <version>"
    double versionNumber = 0.0;  // the same as the mouse will report it
    uint32_t crc = 0;
};

// What keeps a file from being an image the mouse takes. The front ends say
// it in their words; the only text here is the system's own.
enum class ImageDefect {
    None,
    Unreadable,        // `systemText` says why
    TooLarge,          // `bytes`, or 0 when the file is only known to hold more than the mouse takes
    NotAnImage,        // its first line is no S-record header: `record` says what it is instead
    BadRecord,         // a record past the first line is malformed or misplaced, or the file ends early: `record`
    BadChecksum,       // a record's checksum: `record.expected`, `record.stated`
    NoHeaderVersion,   // the header does not read "QVFW <version>"
    VersionNotNumber,  // the header's `version` is no number above 0, which is all the mouse can report
};

struct ImageFault {
    ImageDefect defect = ImageDefect::None;
    std::string name;  // the file, as the user named it
    size_t line = 0;   // 1-based; 0: the whole file
    SRecordError record;
    size_t bytes = 0;
    std::string version;
    std::string systemText;
};

struct ImageCheck {
    bool ok = false;
    ImageFault fault;         // when !ok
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
