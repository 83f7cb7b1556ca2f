#include "programs/gen-image/ImageGenerator.h"

#include <algorithm>
#include <charconv>

#include "srecord/SRecord.h"

namespace {

constexpr std::string_view kHeaderPrefix = "QVFW ";
constexpr size_t kMaxHeaderBytes = 252;  // byte count 255 less S0's 2 address bytes and checksum
constexpr size_t kRecordDataBytes = 32;
constexpr size_t kMaxRecordDataBytes = 250;  // byte count 255 less S3's 4 address bytes and checksum
constexpr size_t kMaxS5Count = 0xFFFF;

// Line lengths with their LF. Each is odd, data lines whatever their length,
// so the number of lines decides the parity of the size and every size can be
// met; with CRLF odd sizes could not be.
constexpr size_t kHeaderLineOverhead = 11;  // "S0", count, 4 address digits, checksum, LF
constexpr size_t kDataLineOverhead = 15;    // "S3", count, 8 address digits, checksum, LF
constexpr size_t kS5LineLength = 11;
constexpr size_t kS6LineLength = 13;
constexpr size_t kTerminationLineLength = 15;  // S7

// Data lines run from 17 characters (one byte) to 515 by twos: one line makes
// every odd total from 17, two lines every even total from 34.
constexpr size_t kMinFlexibleDataChars = 33;

// All records carry kRecordDataBytes but the last two, which take up the
// difference to the requested size.
struct DataPlan
{
    size_t records = 0;
    size_t last = 0;
    size_t beforeLast = 0;
};

constexpr size_t DataLineLength(size_t bytes)
{
    return kDataLineOverhead + 2 * bytes;
}

bool PlanDataRecords(size_t chars, DataPlan* plan)
{
    *plan = DataPlan{};
    if (chars == 0) {
        return false;  // a firmware image without firmware
    }
    size_t records = chars / DataLineLength(kRecordDataBytes);
    if (records % 2 != chars % 2) {
        ++records;
    }
    if (records == 0) {
        records = 2;  // an even total below one full line
    }
    if (chars < records * DataLineLength(1)) {
        return false;
    }
    const size_t bytes = (chars - records * kDataLineOverhead) / 2;
    plan->records = records;
    plan->last = kRecordDataBytes;
    plan->beforeLast = records > 1 ? kRecordDataBytes : 0;
    const size_t nominal = records * kRecordDataBytes;
    if (bytes >= nominal) {
        plan->last += bytes - nominal;
        return plan->last <= kMaxRecordDataBytes;
    }
    size_t missing = nominal - bytes;
    const size_t fromLast = std::min(missing, plan->last - 1);
    plan->last -= fromLast;
    missing -= fromLast;
    if (missing == 0) {
        return true;
    }
    if (records < 2 || missing > plan->beforeLast - 1) {
        return false;
    }
    plan->beforeLast -= missing;
    return true;
}

size_t DataBytesOf(const DataPlan& plan, size_t record)
{
    if (record + 1 == plan.records) {
        return plan.last;
    }
    if (record + 2 == plan.records) {
        return plan.beforeLast;
    }
    return kRecordDataBytes;
}

bool CheckVersion(std::string_view version, std::string* error)
{
    if (version.empty()) {
        *error = "the version text is empty";
        return false;
    }
    if (version.size() > kMaxHeaderBytes - kHeaderPrefix.size()) {
        *error = "the version text is longer than " +
                 std::to_string(kMaxHeaderBytes - kHeaderPrefix.size()) + " characters";
        return false;
    }
    for (const char c : version) {
        if (c < 0x20 || c > 0x7E) {
            *error = "the version text holds a character other than printable ASCII";
            return false;
        }
    }
    return true;
}

// Numerical Recipes' 32-bit linear congruential generator, high byte first:
// unsigned arithmetic gives the same sequence on every machine.
class PayloadSequence
{
public:
    uint8_t Next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state_ >> 24);
    }

private:
    uint32_t state_ = 0x51564657;
};

void AppendLine(std::vector<uint8_t>* bytes, const std::string& record)
{
    bytes->insert(bytes->end(), record.begin(), record.end());
    bytes->push_back('\n');
}

}  // namespace

size_t MinimumImageSize(std::string_view version)
{
    return kHeaderLineOverhead + 2 * (kHeaderPrefix.size() + version.size()) + kS5LineLength +
           kTerminationLineLength + kMinFlexibleDataChars;
}

GeneratedImage GenerateSampleImage(const ImageOptions& options)
{
    GeneratedImage image;
    if (!CheckVersion(options.version, &image.error)) {
        return image;
    }
    if (options.size > kMaximumImageSize) {
        image.error = "the size is larger than the largest image, " +
                      std::to_string(kMaximumImageSize) + " bytes";
        return image;
    }
    const std::string header = std::string(kHeaderPrefix) + options.version;
    const size_t fixed = kHeaderLineOverhead + 2 * header.size() + kTerminationLineLength;

    // S5 while the records it counts fit its 16 bits, S6 beyond; S6's two
    // more characters keep the parity and so the plan's feasibility.
    DataPlan plan;
    int countType = 5;
    bool planned = options.size >= fixed + kS5LineLength &&
                   PlanDataRecords(options.size - fixed - kS5LineLength, &plan);
    if (planned && plan.records > kMaxS5Count) {
        countType = 6;
        planned = PlanDataRecords(options.size - fixed - kS6LineLength, &plan);
    }
    if (!planned) {
        image.error = "no image of exactly " + std::to_string(options.size) +
                      " bytes can be made with the header \"" + header + "\"; every size from " +
                      std::to_string(MinimumImageSize(options.version)) + " bytes up can";
        return image;
    }

    image.bytes.reserve(options.size);
    AppendLine(&image.bytes,
               FormatSRecord(0, 0, std::span(reinterpret_cast<const uint8_t*>(header.data()), header.size())));
    PayloadSequence payload;
    uint32_t address = kImageStartAddress;
    uint8_t data[kMaxRecordDataBytes];
    for (size_t record = 0; record < plan.records; ++record) {
        const size_t length = DataBytesOf(plan, record);
        for (size_t i = 0; i < length; ++i) {
            data[i] = payload.Next();
        }
        AppendLine(&image.bytes, FormatSRecord(3, address, std::span<const uint8_t>(data, length)));
        address += static_cast<uint32_t>(length);
    }
    AppendLine(&image.bytes, FormatSRecord(countType, static_cast<uint32_t>(plan.records), {}));
    AppendLine(&image.bytes, FormatSRecord(7, kImageStartAddress, {}));

    if (image.bytes.size() != options.size) {
        image.error = "the planned layout came out at " + std::to_string(image.bytes.size()) +
                      " bytes instead of " + std::to_string(options.size);
        image.bytes.clear();
        return image;
    }
    image.ok = true;
    return image;
}

GeneratorCommand ParseGeneratorCommand(std::span<const std::string_view> arguments)
{
    GeneratorCommand command;
    bool sizeGiven = false;
    bool versionGiven = false;
    bool outputGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--size" || argument == "--version") {
            if (i + 1 == arguments.size()) {
                command.error = std::string(argument) + " needs a value";
                return command;
            }
            const std::string_view value = arguments[++i];
            bool& given = argument == "--size" ? sizeGiven : versionGiven;
            if (given) {
                command.error = std::string(argument) + " is given twice";
                return command;
            }
            given = true;
            if (argument == "--version") {
                command.options.version = std::string(value);
                continue;
            }
            size_t size = 0;
            const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), size);
            if (value.empty() || status != std::errc() || end != value.data() + value.size()) {
                command.error = "--size needs a decimal number of bytes, not \"" + std::string(value) + "\"";
                return command;
            }
            command.options.size = size;
        } else if (argument.size() > 1 && argument[0] == '-') {
            command.error = "unknown option " + std::string(argument);
            return command;
        } else if (outputGiven) {
            command.error = "more than one output file: " + command.outputPath + " and " + std::string(argument);
            return command;
        } else if (argument.empty()) {
            command.error = "the output file name is empty";
            return command;
        } else {
            outputGiven = true;
            command.outputPath = std::string(argument);
        }
    }
    if (!outputGiven) {
        command.error = "no output file given";
        return command;
    }
    command.ok = true;
    return command;
}
