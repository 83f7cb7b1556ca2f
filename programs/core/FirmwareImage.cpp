#include "programs/core/FirmwareImage.h"

#include <charconv>
#include <cstdio>

#include "programs/core/Crc32.h"
#include "programs/core/HostFiles.h"
#include "srecord/SRecord.h"

namespace {

ImageCheck Refusal(ImageDefect defect, std::string name, size_t line = 0)
{
    ImageCheck check;
    check.fault.defect = defect;
    check.fault.name = std::move(name);
    check.fault.line = line;
    return check;
}

// A problem on the first line is a file that never was an image; one further
// on, or a checksum anywhere, an image that was damaged.
ImageDefect RecordDefect(const SRecordError& error)
{
    if (error.problem == SRecordProblem::Checksum) {
        return ImageDefect::BadChecksum;
    }
    return error.line <= 1 ? ImageDefect::NotAnImage : ImageDefect::BadRecord;
}

}  // namespace

ImageCheck CheckImage(std::string name, std::vector<uint8_t> bytes)
{
    if (bytes.size() > kMaximumImageBytes) {
        ImageCheck check = Refusal(ImageDefect::TooLarge, std::move(name));
        check.fault.bytes = bytes.size();
        return check;
    }
    const SRecordParseResult parsed = ParseSRecordImage(bytes.data(), bytes.size());
    if (!parsed.ok) {
        ImageCheck check = Refusal(RecordDefect(parsed.error), std::move(name), parsed.error.line);
        check.fault.record = parsed.error;
        return check;
    }
    const std::string version = HeaderVersion(parsed.image);
    if (version.empty()) {
        return Refusal(ImageDefect::NoHeaderVersion, std::move(name), 1);
    }
    const double number = VersionNumber(version);
    if (!(number > 0.0)) {
        ImageCheck check = Refusal(ImageDefect::VersionNotNumber, std::move(name), 1);
        check.fault.version = version;
        return check;
    }
    ImageCheck check;
    check.ok = true;
    check.image.name = std::move(name);
    check.image.version = version;
    check.image.versionNumber = number;
    check.image.crc = Crc32(bytes.data(), bytes.size());
    check.image.bytes = std::move(bytes);
    return check;
}

ImageCheck ReadImageFile(const std::string& path)
{
    // One byte beyond the limit tells a file that is too large, whatever it is.
    FileRead read = ReadFileBounded(path, kMaximumImageBytes);
    if (!read.ok) {
        ImageCheck check = Refusal(read.tooLarge ? ImageDefect::TooLarge : ImageDefect::Unreadable, path);
        check.unreadable = !read.tooLarge;
        check.fault.systemText = read.error;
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
