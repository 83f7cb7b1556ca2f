#include "srecord/SRecord.h"

#include <cstring>
#include <string_view>

namespace {

constexpr size_t kMaxByteCount = 255;
constexpr std::string_view kVersionPrefix = "QVFW ";

// Address width in bytes of each record type; 0 marks S4 and non-digits.
size_t AddressBytes(int type)
{
    switch (type) {
    case 0:
    case 1:
    case 5:
    case 9:
        return 2;
    case 2:
    case 6:
    case 8:
        return 3;
    case 3:
    case 7:
        return 4;
    default:
        return 0;
    }
}

int HexValue(uint8_t c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

void AppendHex(std::string* text, uint32_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        *text += kDigits[(value >> shift) & 0xF];
    }
}

std::string Hex(uint32_t value, int digits)
{
    std::string text = "0x";
    AppendHex(&text, value, digits);
    return text;
}

// A byte of the input as it can be shown in a message, printable or not.
std::string Shown(uint8_t c)
{
    if (c >= 0x21 && c <= 0x7E) {
        return std::string("'") + static_cast<char>(c) + "'";
    }
    return "byte " + Hex(c, 2);
}

struct Record
{
    int type = 0;
    uint32_t address = 0;
    std::span<const uint8_t> data;  // into the caller's buffer
};

// Checks one line's syntax and checksum. The line holds no line ending.
// decoded must have room for kMaxByteCount bytes.
bool ParseRecord(std::span<const uint8_t> line, uint8_t* decoded, Record* record, SRecordError* error)
{
    if (line.empty() || line[0] != 'S') {
        error->problem = SRecordProblem::NoLeadingS;
        return false;
    }
    if (line.size() < 2) {
        error->problem = SRecordProblem::NoType;
        return false;
    }
    const uint8_t typeChar = line[1];
    const int type = typeChar >= '0' && typeChar <= '9' ? typeChar - '0' : -1;
    const size_t addressBytes = AddressBytes(type);
    if (addressBytes == 0) {
        error->problem = SRecordProblem::UnknownType;
        error->byte = typeChar;
        return false;
    }
    error->type = type;
    for (size_t i = 2; i < line.size(); ++i) {
        if (HexValue(line[i]) < 0) {
            error->problem = line[i] == '\r' ? SRecordProblem::LoneCarriageReturn : SRecordProblem::NotHexDigit;
            error->column = i + 1;
            error->byte = line[i];
            return false;
        }
    }
    if (line.size() < 4) {
        error->problem = SRecordProblem::NoByteCount;
        return false;
    }
    const size_t count = static_cast<size_t>(HexValue(line[2]) * 16 + HexValue(line[3]));
    const size_t digits = line.size() - 4;
    error->count = count;
    error->digits = digits;
    error->addressBytes = addressBytes;
    if (digits != count * 2) {
        error->problem = SRecordProblem::CountMismatch;
        return false;
    }
    if (count < addressBytes + 1) {
        error->problem = SRecordProblem::CountTooSmall;
        return false;
    }

    unsigned sum = static_cast<unsigned>(count);
    for (size_t i = 0; i < count; ++i) {
        decoded[i] = static_cast<uint8_t>(HexValue(line[4 + 2 * i]) * 16 + HexValue(line[5 + 2 * i]));
    }
    for (size_t i = 0; i + 1 < count; ++i) {
        sum += decoded[i];
    }
    const uint8_t expected = static_cast<uint8_t>(~sum & 0xFF);
    const uint8_t stated = decoded[count - 1];
    if (expected != stated) {
        error->problem = SRecordProblem::Checksum;
        error->expected = expected;
        error->stated = stated;
        return false;
    }

    record->type = type;
    record->address = 0;
    for (size_t i = 0; i < addressBytes; ++i) {
        record->address = (record->address << 8) | decoded[i];
    }
    record->data = std::span<const uint8_t>(decoded + addressBytes, count - addressBytes - 1);
    return true;
}

SRecordParseResult Failure(size_t line, SRecordError error)
{
    SRecordParseResult result;
    result.error = error;
    result.error.line = line;
    return result;
}

SRecordParseResult Failure(size_t line, SRecordProblem problem, int type = 0, size_t count = 0, size_t records = 0)
{
    SRecordError error;
    error.problem = problem;
    error.type = type;
    error.count = count;
    error.records = records;
    return Failure(line, error);
}

}  // namespace

SRecordParseResult ParseSRecordImage(std::span<const uint8_t> file)
{
    SRecordImage image;
    uint8_t decoded[kMaxByteCount];
    size_t line = 0;
    size_t at = 0;
    bool terminated = false;
    bool counted = false;
    while (at < file.size()) {
        ++line;
        const uint8_t* start = file.data() + at;
        const size_t rest = file.size() - at;
        const void* newline = std::memchr(start, '\n', rest);
        size_t length = newline ? static_cast<size_t>(static_cast<const uint8_t*>(newline) - start) : rest;
        at += newline ? length + 1 : length;
        if (newline && length > 0 && start[length - 1] == '\r') {
            --length;
        }
        if (terminated) {
            if (length != 0) {
                return Failure(line, SRecordProblem::DataAfterEnd);
            }
            continue;
        }
        if (length == 0) {
            return Failure(line, SRecordProblem::EmptyLine);
        }

        Record record;
        SRecordError error;
        if (!ParseRecord(std::span<const uint8_t>(start, length), decoded, &record, &error)) {
            return Failure(line, error);
        }
        if (image.recordCount == 0 && record.type != 0) {
            return Failure(line, SRecordProblem::FirstNotHeader, record.type);
        }
        ++image.recordCount;
        switch (record.type) {
        case 0:
            if (image.recordCount != 1) {
                return Failure(line, SRecordProblem::SecondHeader, record.type);
            }
            image.header.assign(record.data.begin(), record.data.end());
            break;
        case 1:
        case 2:
        case 3:
            if (counted) {
                return Failure(line, SRecordProblem::DataAfterCount, record.type);
            }
            image.data.push_back(SRecordData{static_cast<uint8_t>(record.type), record.address,
                                             std::vector<uint8_t>(record.data.begin(), record.data.end())});
            break;
        default:
            if (!record.data.empty()) {
                return Failure(line, SRecordProblem::CarriesData, record.type, record.data.size());
            }
            if (record.type == 5 || record.type == 6) {
                if (counted) {
                    return Failure(line, SRecordProblem::SecondCount, record.type);
                }
                counted = true;
                if (record.address != image.data.size()) {
                    return Failure(line, SRecordProblem::CountWrong, record.type, record.address,
                                   image.data.size());
                }
            } else {
                terminated = true;
                image.entryAddress = record.address;
            }
            break;
        }
    }

    // The line the file ends on: past the last line ending, or the unterminated last line.
    const size_t endLine = file.empty() || file.back() == '\n' ? line + 1 : line;
    if (image.recordCount == 0) {
        return Failure(endLine, SRecordProblem::NoRecords);
    }
    if (!terminated) {
        return Failure(endLine, SRecordProblem::NoTermination);
    }
    SRecordParseResult result;
    result.ok = true;
    result.image = std::move(image);
    return result;
}

SRecordParseResult ParseSRecordImage(const uint8_t* file, size_t size)
{
    if (size == 0) {
        return ParseSRecordImage(std::span<const uint8_t>());  // file may be null then
    }
    return ParseSRecordImage(std::span<const uint8_t>(file, size));
}

std::string HeaderVersion(const SRecordImage& image)
{
    const std::string_view header = image.header;
    if (header.substr(0, kVersionPrefix.size()) != kVersionPrefix) {
        return {};
    }
    const std::string_view version = header.substr(kVersionPrefix.size());
    return std::string(version.substr(0, version.find('\0')));
}

std::string FormatSRecord(int type, uint32_t address, std::span<const uint8_t> data)
{
    const size_t addressBytes = AddressBytes(type);
    if (addressBytes == 0 || data.size() > kMaxByteCount - addressBytes - 1) {
        return {};
    }
    if (addressBytes < 4 && address >> (8 * addressBytes) != 0) {
        return {};
    }
    const size_t count = addressBytes + data.size() + 1;
    std::string line;
    line.reserve(4 + 2 * count);
    line += 'S';
    line += static_cast<char>('0' + type);
    AppendHex(&line, static_cast<uint32_t>(count), 2);
    unsigned sum = static_cast<unsigned>(count);
    for (size_t i = addressBytes; i-- > 0;) {
        const uint8_t byte = static_cast<uint8_t>(address >> (8 * i));
        sum += byte;
        AppendHex(&line, byte, 2);
    }
    for (const uint8_t byte : data) {
        sum += byte;
        AppendHex(&line, byte, 2);
    }
    AppendHex(&line, ~sum & 0xFF, 2);
    return line;
}

std::string SRecordErrorText(const SRecordError& error)
{
    const std::string name = {'S', static_cast<char>('0' + error.type)};
    const std::string count = Hex(static_cast<uint32_t>(error.count), 2);
    switch (error.problem) {
    case SRecordProblem::None: break;
    case SRecordProblem::NoLeadingS: return "line does not start with 'S'";
    case SRecordProblem::NoType: return "record has no type";
    case SRecordProblem::UnknownType:
        return error.byte >= 0x21 && error.byte <= 0x7E
                   ? std::string("unknown record type S") + static_cast<char>(error.byte)
                   : "unknown record type S(" + Hex(error.byte, 2) + ")";
    case SRecordProblem::LoneCarriageReturn:
        return "carriage return without a line feed in column " + std::to_string(error.column);
    case SRecordProblem::NotHexDigit:
        return Shown(error.byte) + " in column " + std::to_string(error.column) + " is not a hex digit";
    case SRecordProblem::NoByteCount: return "record has no byte count";
    case SRecordProblem::CountMismatch:
        return "byte count " + count + " does not match the record's length (" + std::to_string(error.digits) +
               " hex digits follow it)";
    case SRecordProblem::CountTooSmall:
        return "byte count " + count + " is too small for an " + name + " record's " +
               std::to_string(error.addressBytes) + " address bytes and checksum";
    case SRecordProblem::Checksum:
        return "checksum is " + Hex(error.expected, 2) + ", the record says " + Hex(error.stated, 2);
    case SRecordProblem::FirstNotHeader: return "first record is " + name + ", not an S0 header";
    case SRecordProblem::SecondHeader: return "second S0 header record";
    case SRecordProblem::DataAfterCount: return "data record after the count record";
    case SRecordProblem::CarriesData:
        return name + " record carries " + std::to_string(error.count) + " data bytes; it should carry none";
    case SRecordProblem::SecondCount: return "second count record";
    case SRecordProblem::CountWrong:
        return "count record says " + std::to_string(error.count) + " data records, the file has " +
               std::to_string(error.records);
    case SRecordProblem::DataAfterEnd: return "data after the termination record";
    case SRecordProblem::EmptyLine: return "empty line before the termination record";
    case SRecordProblem::NoRecords: return "no records";
    case SRecordProblem::NoTermination: return "no termination record";
    }
    return {};
}
