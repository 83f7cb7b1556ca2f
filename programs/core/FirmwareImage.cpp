/*
 * Decides whether a run of bytes is an image the mouse can take, and converts its version between
 * text and number. ReadImageFile reads a file within the size limit and hands it to CheckImage,
 * which tests size, S-record syntax, header and version number in that order and stops at the
 * first fault. The image is filled in after the last test, so a failed check carries an error and
 * an empty image.
 */
#include "programs/core/FirmwareImage.h"

#include <charconv>
#include <cstdio>

#include "programs/core/Crc32.h"
#include "programs/core/HostFiles.h"
#include "srecord/SRecord.h"

ImageCheck CheckImage(std::string name, std::vector<uint8_t> bytes)
{
    ImageCheck check;
    // Exactly 1048576 bytes still pass. ReadImageFile has already refused larger files, so this
    // matters for bytes that come from elsewhere, such as the embedded image.
    if (bytes.size() > kMaximumImageBytes) {
        check.error = name + ": " + std::to_string(bytes.size()) +
                      " bytes, more than the mouse takes (1 MiB)";
        return check;
    }
    const SRecordParseResult parsed = ParseSRecordImage(bytes.data(), bytes.size());
    if (!parsed.ok) {
        check.error = name + ":" + std::to_string(parsed.error.line) + ": " + parsed.error.text;
        return check;
    }
    const std::string version = HeaderVersion(parsed.image);
    if (version.empty()) {
        check.error = name + ":1: the header does not name a version as \"QVFW <version>\"";
        return check;
    }
    const double number = VersionNumber(version);
    // VersionNumber gives 0 for text without a leading number, so "beta" and "0.00" both end here.
    if (!(number > 0.0)) {
        check.error = name + ":1: the header's version \"" + version +
                      "\" is not a number above 0, which is all the mouse can report";
        return check;
    }
    check.ok = true;
    check.image.name = std::move(name);
    check.image.version = version;
    check.image.versionNumber = number;
    // The checksum has to be taken before the next line moves the bytes away.
    check.image.crc = Crc32(bytes.data(), bytes.size());
    check.image.bytes = std::move(bytes);
    return check;
}

ImageCheck ReadImageFile(const std::string& path)
{
    // One byte beyond the limit tells a file that is too large, whatever it is.
    FileRead read = ReadFileBounded(path, kMaximumImageBytes);
    if (!read.ok) {
        ImageCheck check;
        // A file that is too large counts as a verdict on the image, not as a read error;
        // LoadFirmwareImage picks its error code by this flag.
        check.unreadable = !read.tooLarge;
        check.error = read.tooLarge ? path + ": larger than 1 MiB (1048576 bytes), the most the mouse takes"
                                    : path + ": cannot read the file: " + read.error;
        return check;
    }
    return CheckImage(path, std::move(read.bytes));
}

double VersionNumber(const std::string& text)
{
    size_t at = text.find_first_not_of(" \t\n\v\f\r");
    // from_chars accepts no leading plus sign, so it is skipped here: "+1.06" gives 1.06, while
    // "-1" fails the test below and gives 0.
    if (at != std::string::npos && text[at] == '+') {
        ++at;
    }
    // Digits or a point first: from_chars alone would also take "inf" and "nan".
    if (at == std::string::npos || !(text[at] == '.' || (text[at] >= '0' && text[at] <= '9'))) {
        return 0.0;
    }
    double value = 0.0;
    const char* first = text.data() + at;
    const std::from_chars_result result =
        std::from_chars(first, text.data() + text.size(), value);
    // Text after the number is ignored, so "1.06b" gives 1.06; a number out of double's range
    // gives 0.
    return result.ec == std::errc() ? value : 0.0;
}

std::string VersionText(double version)
{
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, version);
    // to_chars writes no terminating null, so the length comes from result.ptr.
    return std::string(text, result.ptr);
}

std::string VersionAsShown(double version, const std::string& like)
{
    // The decimals of the text's leading number: "1.00" has two.
    int decimals = 2;
    if (!like.empty()) {
        decimals = 0;
        size_t at = like.find_first_not_of(" +");
        while (at < like.size() && like[at] >= '0' && like[at] <= '9') {
            ++at;
        }
        if (at < like.size() && like[at] == '.') {
            while (++at < like.size() && like[at] >= '0' && like[at] <= '9') {
                ++decimals;
            }
        }
    }
    char text[64];
    // For example, 1.06 like "2" is printed with no decimals as "1", which does not read back as
    // 1.06, so VersionText supplies "1.06". A number too long for the buffer is cut off and fails
    // the same comparison.
    std::snprintf(text, sizeof text, "%.*f", decimals, version);
    // Only where it reads back as the same number; otherwise the shortest text.
    return VersionNumber(text) == version ? std::string(text) : VersionText(version);
}
