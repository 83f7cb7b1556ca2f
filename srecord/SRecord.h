#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One S1, S2 or S3 record.
struct SRecordData
{
    uint8_t type = 0;  // 1, 2 or 3: the width of the address as written
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

struct SRecordImage
{
    std::string header;  // the S0 data bytes, unaltered (a zero byte stays in)
    std::vector<SRecordData> data;
    uint32_t entryAddress = 0;  // from the S7, S8 or S9 record
    size_t recordCount = 0;     // records of every type, header and termination included
};

// What is wrong with a file, with the numbers that say where and how.
enum class SRecordProblem
{
    None,
    NoLeadingS,          // a line does not start with 'S'
    NoType,
    UnknownType,         // `byte`: the character after the 'S'
    LoneCarriageReturn,  // `column`
    NotHexDigit,         // `byte` in `column`
    NoByteCount,
    CountMismatch,       // the byte `count` against the `digits` after it
    CountTooSmall,       // the byte `count` of a record of `type` and its `addressBytes`
    Checksum,            // `expected`, what the bytes sum to; `stated`, what the record says
    FirstNotHeader,      // the first record is of `type`
    SecondHeader,
    DataAfterCount,
    CarriesData,         // a count or termination record of `type` with `count` data bytes
    SecondCount,
    CountWrong,          // the count record says `count` data records, the file has `records`
    DataAfterEnd,
    EmptyLine,
    NoRecords,
    NoTermination,
};

struct SRecordError
{
    size_t line = 0;  // 1-based
    SRecordProblem problem = SRecordProblem::None;
    int type = 0;
    size_t column = 0;  // 1-based
    uint8_t byte = 0;
    size_t count = 0;
    size_t digits = 0;
    size_t records = 0;
    size_t addressBytes = 0;
    uint8_t expected = 0;
    uint8_t stated = 0;
};

struct SRecordParseResult
{
    bool ok = false;
    SRecordError error;  // when !ok
    SRecordImage image;  // when ok
};

// Parses a whole S-record file and checks it as the updater needs it:
// - lines end in LF or CRLF, mixed freely; the final line may lack its end;
// - every record is 'S', a type digit (S4 is reserved and refused), a byte
//   count, an address of the type's width, data and a checksum, in hex of
//   either case, with the count matching the line's length;
// - exactly one S0 header, as the first line;
// - S1, S2 and S3 data records, widths mixed freely;
// - at most one S5/S6 count record, after every data record, equal to their
//   number;
// - exactly one S7/S8/S9 termination record; after it only empty lines.
// Count and termination records carry no data, and an empty line before the
// termination record is an error. Problems found at the end of the file are
// reported on the line where the file ends. Reads nothing outside the input;
// time and memory grow linearly with its size.
SRecordParseResult ParseSRecordImage(std::span<const uint8_t> file);
SRecordParseResult ParseSRecordImage(const uint8_t* file, size_t size);

// The "<version>" of a header "QVFW <version>", up to a zero byte if one pads
// the header; empty when the header has another form.
std::string HeaderVersion(const SRecordImage& image);

// The problem in English, without its line: "checksum is 0x0E, the record says 0xFE".
std::string SRecordErrorText(const SRecordError& error);

// One record line of the type (0 to 9 except 4) with its byte count and
// checksum, in upper-case hex and without a line ending. Any type may be given
// data, so that malformed files can be built as well. Empty when the type is
// unknown, the address does not fit the type's width or the data exceed what
// a byte count can cover.
std::string FormatSRecord(int type, uint32_t address, std::span<const uint8_t> data);
