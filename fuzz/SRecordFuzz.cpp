// The updater's S-record parser on any file. libFuzzer hands the input in a
// heap block of exactly its size, so AddressSanitizer stops any read outside
// it; the checks below hold the result to what the parser promises.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "srecord/SRecord.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "SRecord: %s\n", what);
    std::abort();
}

void Check(bool condition, const char* what)
{
    if (!condition) {
        Fail(what);
    }
}

size_t AddressBytes(int type)
{
    return static_cast<size_t>(type) + 1;  // S1, S2, S3
}

// The accepted image written out again with FormatSRecord; the parser must
// take it back unchanged.
std::string Rewrite(const SRecordImage& image)
{
    const std::vector<uint8_t> header(image.header.begin(), image.header.end());
    std::string file = FormatSRecord(0, 0, header) + "\n";
    for (const SRecordData& record : image.data) {
        file += FormatSRecord(record.type, record.address, record.bytes) + "\r\n";
    }
    file += FormatSRecord(7, image.entryAddress, {});
    return file;
}

void CheckAccepted(const SRecordImage& image)
{
    Check(image.header.size() <= 252, "header longer than a record can carry");
    Check(image.recordCount == image.data.size() + 2 || image.recordCount == image.data.size() + 3,
          "record count is not header, data, optional count and termination");
    for (const SRecordData& record : image.data) {
        Check(record.type >= 1 && record.type <= 3, "data record of another type than S1, S2, S3");
        const size_t width = AddressBytes(record.type);
        Check(width == 4 || record.address >> (8 * width) == 0, "address wider than its type");
        Check(record.bytes.size() <= 255 - width - 1, "data longer than the byte count allows");
    }

    const std::string again = Rewrite(image);
    const SRecordParseResult second =
        ParseSRecordImage(reinterpret_cast<const uint8_t*>(again.data()), again.size());
    Check(second.ok, "the image written out again is refused");
    Check(second.image.header == image.header, "header changed on the way round");
    Check(second.image.entryAddress == image.entryAddress, "entry address changed on the way round");
    Check(second.image.data.size() == image.data.size(), "data records lost on the way round");
    for (size_t i = 0; i < image.data.size(); ++i) {
        const SRecordData& a = image.data[i];
        const SRecordData& b = second.image.data[i];
        Check(a.type == b.type && a.address == b.address && a.bytes == b.bytes,
              "a data record changed on the way round");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SRecordParseResult result = ParseSRecordImage(data, size);
    if (result.ok) {
        CheckAccepted(result.image);
        (void)HeaderVersion(result.image);
        return 0;
    }
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i) {
        lines += data[i] == '\n';
    }
    Check(result.error.line >= 1 && result.error.line <= lines, "error on a line the file does not have");
    Check(!SRecordErrorText(result.error).empty(), "refused without a reason");
    return 0;
}
