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
bool ParseRecord(std::span<const uint8_t> line, uint8_t* decoded, Record* record, std::string* error)
{
    if (line.empty() || line[0] != 'S') {
        *error = "line does not start with 'S'";
        return false;
    }
    if (line.size() < 2) {
        *error = "record has no type";
        return false;
    }
    const uint8_t typeChar = line[1];
    const int type = typeChar >= '0' && typeChar <= '9' ? typeChar - '0' : -1;
    const size_t addressBytes = AddressBytes(type);
    if (addressBytes == 0) {
        *error = typeChar >= 0x21 && typeChar <= 0x7E
                     ? std::string("unknown record type S") + static_cast<char>(typeChar)
                     : "unknown record type S(" + Hex(typeChar, 2) + ")";
        return false;
    }
    for (size_t i = 2; i < line.size(); ++i) {
        if (HexValue(line[i]) < 0) {
            const std::string column = std::to_string(i + 1);
            *error = line[i] == '\r' ? "carriage return without a line feed in column " + column
                                     : Shown(line[i]) + " in column " + column + " is not a hex digit";
            return false;
        }
    }
    if (line.size() < 4) {
        *error = "record has no byte count";
        return false;
    }
    const size_t count = static_cast<size_t>(HexValue(line[2]) * 16 + HexValue(line[3]));
    const size_t digits = line.size() - 4;
    if (digits != count * 2) {
        *error = "byte count " + Hex(static_cast<uint32_t>(count), 2) +
                 " does not match the record's length (" + std::to_string(digits) +
                 " hex digits follow it)";
        return false;
    }
    if (count < addressBytes + 1) {
        *error = "byte count " + Hex(static_cast<uint32_t>(count), 2) + " is too small for an S" +
                 std::to_string(type) + " record's " + std::to_string(addressBytes) +
                 " address bytes and checksum";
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
        *error = "checksum is " + Hex(expected, 2) + ", the record says " + Hex(stated, 2);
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

SRecordParseResult Failure(size_t line, std::string text)
{
    SRecordParseResult result;
    result.error.line = line;
    result.error.text = std::move(text);
    return result;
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
                return Failure(line, "data after the termination record");
            }
            continue;
        }
        if (length == 0) {
            return Failure(line, "empty line before the termination record");
        }

        Record record;
        std::string error;
        if (!ParseRecord(std::span<const uint8_t>(start, length), decoded, &record, &error)) {
            return Failure(line, std::move(error));
        }
        const std::string name = {'S', static_cast<char>('0' + record.type)};
        if (image.recordCount == 0 && record.type != 0) {
            return Failure(line, "first record is " + name + ", not an S0 header");
        }
        ++image.recordCount;
        switch (record.type) {
        case 0:
            if (image.recordCount != 1) {
                return Failure(line, "second S0 header record");
            }
            image.header.assign(record.data.begin(), record.data.end());
            break;
        case 1:
        case 2:
        case 3:
            if (counted) {
                return Failure(line, "data record after the count record");
            }
            image.data.push_back(SRecordData{static_cast<uint8_t>(record.type), record.address,
                                             std::vector<uint8_t>(record.data.begin(), record.data.end())});
            break;
        default:
            if (!record.data.empty()) {
                return Failure(line, name + " record carries " + std::to_string(record.data.size()) +
                                         " data bytes; it should carry none");
            }
            if (record.type == 5 || record.type == 6) {
                if (counted) {
                    return Failure(line, "second count record");
                }
                counted = true;
                if (record.address != image.data.size()) {
                    return Failure(line, "count record says " + std::to_string(record.address) +
                                             " data records, the file has " +
                                             std::to_string(image.data.size()));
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
        return Failure(endLine, "no records");
    }
    if (!terminated) {
        return Failure(endLine, "no termination record");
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
