#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "programs/gen-image/ImageGenerator.h"
#include "srecord/SRecord.h"

namespace {

using namespace std::string_view_literals;

std::vector<uint8_t> Bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

SRecordParseResult Parse(std::string_view text)
{
    return ParseSRecordImage(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string Record(int type, uint32_t address, std::string_view data = {})
{
    const std::vector<uint8_t> bytes = Bytes(data);
    return FormatSRecord(type, address, bytes);
}

// Each line followed by the ending.
std::string Lines(const std::vector<std::string>& lines, std::string_view ending = "\n")
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += ending;
    }
    return text;
}

// Lower-cases the hex digits, which follow the 'S' and the type digit.
std::string LowerHex(std::string line)
{
    std::transform(line.begin() + 2, line.end(), line.begin() + 2,
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return line;
}

// A widely published example file, written by other software than ours.
const std::vector<std::string> kSampleLines = {
    "S00F000068656C6C6F202020202000003C",
    "S11F00007C0802A6900100049421FFF07C6C1B787C8C23783C6000003863000026",
    "S11F001C4BFFFFE5398000007D83637880010014382100107C0803A64E800020E9",
    "S111003848656C6C6F20776F726C642E0A0042",
    "S5030003F9",
    "S9030000FC",
};

const std::string kHeader = Record(0, 0, "QVFW 1.06");
const std::string kData = Record(1, 0x8000, "\x01\x02\x03");
const std::string kData2 = Record(1, 0x8003, "\x04\x05");
const std::string kEnd = Record(9, 0x8000);

// ---------------------------------------------------------------------------
// Files the parser must refuse, with the line and the gist of the complaint.

struct RefusedCase
{
    const char* name;
    std::string text;
    size_t line;
    std::string fragment;
};

std::vector<RefusedCase> RefusedCases()
{
    const std::string sample = kSampleLines[3];  // S111003848656C6C6F20776F726C642E0A0042
    std::string badChecksum = sample;
    badChecksum.back() = '3';
    std::string countTooLarge = sample;
    countTooLarge[3] = '2';
    std::string countTooSmall = sample;
    countTooSmall[3] = '0';
    std::string nonHex = kData;
    nonHex[6] = 'G';
    std::string badType = kData;
    badType[1] = '4';
    std::string letterType = kData;
    letterType[1] = 'A';
    std::string controlType = kData;
    controlType[1] = '\x01';
    std::string lowerS = kData;
    lowerS[0] = 's';
    const std::string longLine = "S1FF" + std::string(600, '0');

    return {
        {"EmptyFile", "", 1, "no records"},
        {"OnlyLineEnds", "\n\n", 1, "empty line before the termination record"},
        {"EmptyLineBetweenRecords", Lines({kHeader, "", kData, kEnd}), 2, "empty line"},
        {"EmptyCrLfLine", Lines({kHeader, kData, "", kEnd}, "\r\n"), 3, "empty line"},
        {"NoHeader", Lines({kData, kEnd}), 1, "first record is S1, not an S0 header"},
        {"TerminationFirst", Lines({kEnd}), 1, "first record is S9, not an S0 header"},
        {"SecondHeader", Lines({kHeader, kData, kHeader, kEnd}), 3, "second S0 header record"},
        {"NoLeadingS", Lines({kHeader, "X" + kData.substr(1), kEnd}), 2, "does not start with 'S'"},
        {"LowerCaseS", Lines({kHeader, lowerS, kEnd}), 2, "does not start with 'S'"},
        {"LeadingSpace", Lines({kHeader, " " + kData, kEnd}), 2, "does not start with 'S'"},
        {"TypeMissing", Lines({kHeader, "S", kEnd}), 2, "record has no type"},
        {"ReservedType", Lines({kHeader, badType, kEnd}), 2, "unknown record type S4"},
        {"LetterType", Lines({kHeader, letterType, kEnd}), 2, "unknown record type SA"},
        {"ControlType", Lines({kHeader, controlType, kEnd}), 2, "unknown record type S(0x01)"},
        {"NonHexDigit", Lines({kHeader, nonHex, kEnd}), 2, "'G' in column 7 is not a hex digit"},
        {"TrailingSpace", Lines({kHeader, kData + " ", kEnd}), 2,
         "byte 0x20 in column " + std::to_string(kData.size() + 1) + " is not a hex digit"},
        {"TrailingTab", Lines({kHeader, kData, kEnd + "\t"}), 3, "byte 0x09 in column"},
        {"LoneCarriageReturn", kHeader + "\r" + Lines({kData, kEnd}), 1,
         "carriage return without a line feed in column " + std::to_string(kHeader.size() + 1)},
        {"CarriageReturnAtEnd", Lines({kHeader, kData}) + kEnd + "\r", 3,
         "carriage return without a line feed"},
        {"ByteCountMissing", Lines({kHeader, "S1", kEnd}), 2, "record has no byte count"},
        {"ByteCountHalf", Lines({kHeader, "S10", kEnd}), 2, "record has no byte count"},
        {"ByteCountTooLarge", Lines({kHeader, countTooLarge, kEnd}), 2,
         "byte count 0x12 does not match the record's length (34 hex digits follow it)"},
        {"ByteCountTooSmall", Lines({kHeader, countTooSmall, kEnd}), 2,
         "byte count 0x10 does not match the record's length"},
        {"OddDigitCount", Lines({kHeader, kData + "0", kEnd}), 2, "does not match the record's length"},
        {"LineTooLong", Lines({kHeader, longLine, kEnd}), 2,
         "byte count 0xFF does not match the record's length (600 hex digits follow it)"},
        {"ZeroByteCount", Lines({kHeader, "S100", kEnd}), 2,
         "byte count 0x00 is too small for an S1 record's 2 address bytes and checksum"},
        {"S1CountBelowAddress", Lines({kHeader, "S1020000", kEnd}), 2,
         "byte count 0x02 is too small for an S1 record's 2 address bytes"},
        {"S3CountBelowAddress", Lines({kHeader, "S30400000000", kEnd}), 2,
         "byte count 0x04 is too small for an S3 record's 4 address bytes"},
        {"S8CountBelowAddress", Lines({kHeader, "S803000000"}), 2,
         "byte count 0x03 is too small for an S8 record's 3 address bytes"},
        {"Checksum", Lines({kHeader, badChecksum, kEnd}), 2, "checksum is 0x42, the record says 0x43"},
        {"ChecksumInLowerCase", Lines({kHeader, LowerHex(badChecksum), kEnd}), 2,
         "checksum is 0x42, the record says 0x43"},
        {"HeaderChecksum", Lines({"S00F000068656C6C6F202020202000003D", kEnd}), 1,
         "checksum is 0x3C, the record says 0x3D"},
        {"CountTooSmall", Lines({kHeader, kData, kData2, Record(5, 1), kEnd}), 4,
         "count record says 1 data records, the file has 2"},
        {"CountTooLarge", Lines({kHeader, kData, Record(6, 2), kEnd}), 3,
         "count record says 2 data records, the file has 1"},
        {"CountWithoutData", Lines({kHeader, Record(5, 1), kEnd}), 2,
         "count record says 1 data records, the file has 0"},
        {"SecondCount", Lines({kHeader, kData, Record(5, 1), Record(5, 1), kEnd}), 4, "second count record"},
        {"DataAfterCount", Lines({kHeader, kData, Record(5, 1), kData2, kEnd}), 4,
         "data record after the count record"},
        {"CountWithData", Lines({kHeader, kData, Record(5, 1, "\x00"sv), kEnd}), 3,
         "S5 record carries 1 data bytes; it should carry none"},
        {"TerminationWithData", Lines({kHeader, kData, Record(9, 0x8000, "\xAA\xBB")}), 3,
         "S9 record carries 2 data bytes"},
        {"NoTermination", Lines({kHeader, kData}), 3, "no termination record"},
        {"NoTerminationNoFinalEnd", kHeader + "\n" + kData, 2, "no termination record"},
        {"NoTerminationCrLf", Lines({kHeader, kData, kData2}, "\r\n"), 4, "no termination record"},
        {"HeaderOnly", kHeader, 1, "no termination record"},
        {"SecondTermination", Lines({kHeader, kData, kEnd, kEnd}), 4, "data after the termination record"},
        {"DataAfterTermination", Lines({kHeader, kEnd, kData}), 3, "data after the termination record"},
        {"SpaceAfterTermination", Lines({kHeader, kEnd, "", " "}), 4, "data after the termination record"},
        {"GarbageAfterEmptyLines", Lines({kHeader, kEnd, "", ""}, "\r\n") + "x", 5,
         "data after the termination record"},
        {"ZeroByteAfterTermination", Lines({kHeader, kEnd}) + std::string(1, '\0'), 3,
         "data after the termination record"},
    };
}

class RefusedFile : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFile, ReportsLineAndReason)
{
    const RefusedCase& c = GetParam();
    const SRecordParseResult result = Parse(c.text);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.line, c.line) << SRecordErrorText(result.error);
    EXPECT_NE(SRecordErrorText(result.error).find(c.fragment), std::string::npos)
        << "text: \"" << SRecordErrorText(result.error) << "\", expected to hold \"" << c.fragment << "\"";
}

INSTANTIATE_TEST_SUITE_P(SRecordParse, RefusedFile, testing::ValuesIn(RefusedCases()),
                         [](const testing::TestParamInfo<RefusedCase>& param) { return param.param.name; });

// ---------------------------------------------------------------------------
// Files the parser must accept, with what it must find in them.

struct AcceptedCase
{
    const char* name;
    std::string text;
    std::string header;
    std::vector<SRecordData> data;
    uint32_t entry;
    size_t records;
};

std::vector<AcceptedCase> AcceptedCases()
{
    const SRecordData data = {1, 0x8000, {1, 2, 3}};
    const SRecordData data2 = {1, 0x8003, {4, 5}};
    const std::string header = "QVFW 1.06";
    const std::vector<uint8_t> longest(252, 0xA5);
    const std::string longLine = FormatSRecord(1, 0x1234, longest);

    return {
        {"LfEndings", Lines({kHeader, kData, kData2, kEnd}), header, {data, data2}, 0x8000, 4},
        {"CrLfEndings", Lines({kHeader, kData, kData2, kEnd}, "\r\n"), header, {data, data2}, 0x8000, 4},
        {"MixedEndings", kHeader + "\r\n" + kData + "\n" + kData2 + "\r\n" + kEnd + "\n", header,
         {data, data2}, 0x8000, 4},
        {"NoFinalLineEnd", kHeader + "\n" + kData + "\n" + kEnd, header, {data}, 0x8000, 3},
        {"NoFinalLineEndAfterCrLf", kHeader + "\r\n" + kData + "\r\n" + kEnd, header, {data}, 0x8000, 3},
        {"EmptyLinesAfterTermination", Lines({kHeader, kData, kEnd}) + "\n\r\n\n", header, {data}, 0x8000, 3},
        {"LowerCaseHex", Lines({LowerHex(kHeader), LowerHex(kData), LowerHex(kEnd)}), header, {data}, 0x8000, 3},
        {"CountRecordS5", Lines({kHeader, kData, kData2, Record(5, 2), kEnd}), header, {data, data2}, 0x8000, 5},
        {"CountRecordS6", Lines({kHeader, kData, Record(6, 1), kEnd}), header, {data}, 0x8000, 4},
        {"ZeroCount", Lines({kHeader, Record(5, 0), kEnd}), header, {}, 0x8000, 3},
        {"MixedWidths",
         Lines({kHeader, kData, Record(2, 0x123456, "\x10"), Record(3, 0xFEDCBA98, "\x20\x21"),
                Record(7, 0x89ABCDEF)}),
         header,
         {data, {2, 0x123456, {0x10}}, {3, 0xFEDCBA98, {0x20, 0x21}}},
         0x89ABCDEF,
         5},
        {"S8Termination", Lines({kHeader, Record(2, 0xABCDEF, "\x7F"), Record(8, 0xFFFFFF)}), header,
         {{2, 0xABCDEF, {0x7F}}},
         0xFFFFFF,
         3},
        {"NoDataRecords", Lines({kHeader, kEnd}), header, {}, 0x8000, 2},
        {"EmptyDataRecord", Lines({kHeader, Record(1, 0x4000), kEnd}), header, {{1, 0x4000, {}}}, 0x8000, 3},
        {"LongestRecord", Lines({kHeader, longLine, kEnd}), header, {{1, 0x1234, longest}}, 0x8000, 3},
        {"EmptyHeader", Lines({Record(0, 0), kEnd}), "", {}, 0x8000, 2},
        {"HeaderWithZeroBytes", Lines({Record(0, 0, std::string_view("QVFW 2.0\0\0", 10)), kEnd}),
         std::string("QVFW 2.0\0\0", 10), {}, 0x8000, 2},
        {"PublishedSample", Lines(kSampleLines), std::string("hello     \0\0", 12),
         {{1, 0x0000, Bytes("\x7C\x08\x02\xA6\x90\x01\x00\x04\x94\x21\xFF\xF0\x7C\x6C\x1B\x78\x7C\x8C\x23\x78"
                            "\x3C\x60\x00\x00\x38\x63\x00\x00"sv)},
          {1, 0x001C, Bytes("\x4B\xFF\xFF\xE5\x39\x80\x00\x00\x7D\x83\x63\x78\x80\x01\x00\x14\x38\x21\x00\x10"
                            "\x7C\x08\x03\xA6\x4E\x80\x00\x20"sv)},
          {1, 0x0038, Bytes("Hello world.\n\0"sv)}},
         0x0000,
         6},
    };
}

class AcceptedFile : public testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedFile, YieldsItsContent)
{
    const AcceptedCase& c = GetParam();
    const SRecordParseResult result = Parse(c.text);
    ASSERT_TRUE(result.ok) << "line " << result.error.line << ": " << SRecordErrorText(result.error);
    EXPECT_EQ(result.image.header, c.header);
    EXPECT_EQ(result.image.entryAddress, c.entry);
    EXPECT_EQ(result.image.recordCount, c.records);
    ASSERT_EQ(result.image.data.size(), c.data.size());
    for (size_t i = 0; i < c.data.size(); ++i) {
        SCOPED_TRACE("data record " + std::to_string(i));
        EXPECT_EQ(result.image.data[i].type, c.data[i].type);
        EXPECT_EQ(result.image.data[i].address, c.data[i].address);
        EXPECT_EQ(result.image.data[i].bytes, c.data[i].bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(SRecordParse, AcceptedFile, testing::ValuesIn(AcceptedCases()),
                         [](const testing::TestParamInfo<AcceptedCase>& param) { return param.param.name; });

// ---------------------------------------------------------------------------
// Damage to a valid file.

// Any one hex digit changed after the type digit breaks either the length or
// the checksum, and is reported on its own line.
TEST(SRecordDamage, EveryChangedDigitIsCaughtOnItsLine)
{
    for (size_t line = 0; line < kSampleLines.size(); ++line) {
        for (size_t column = 2; column < kSampleLines[line].size(); ++column) {
            std::vector<std::string> lines = kSampleLines;
            const char digit = lines[line][column];
            const int value = std::isdigit(static_cast<unsigned char>(digit)) ? digit - '0' : digit - 'A' + 10;
            lines[line][column] = "0123456789ABCDEF"[value ^ 1];
            const SRecordParseResult result = Parse(Lines(lines));
            EXPECT_FALSE(result.ok) << "line " << line + 1 << " column " << column + 1;
            EXPECT_EQ(result.error.line, line + 1) << "column " << column + 1 << ": " << SRecordErrorText(result.error);
        }
    }
}

// Cut anywhere before the end of its last record, a file is refused; losing
// only the final line end is harmless.
TEST(SRecordDamage, EveryTruncationIsRefused)
{
    for (const std::string_view ending : {"\n", "\r\n"}) {
        const std::string text = Lines(kSampleLines, ending);
        for (size_t size = 0; size + ending.size() < text.size(); ++size) {
            const SRecordParseResult result = Parse(std::string_view(text).substr(0, size));
            EXPECT_FALSE(result.ok) << "cut to " << size << " bytes";
            EXPECT_GE(result.error.line, 1u);
            EXPECT_LE(result.error.line, kSampleLines.size() + 1);
            EXPECT_FALSE(SRecordErrorText(result.error).empty());
        }
        EXPECT_TRUE(Parse(std::string_view(text).substr(0, text.size() - ending.size())).ok);
        EXPECT_TRUE(Parse(text).ok);
    }
}

TEST(SRecordDamage, NullInputIsAnEmptyFile)
{
    const SRecordParseResult result = ParseSRecordImage(nullptr, 0);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.line, 1u);
    EXPECT_EQ(SRecordErrorText(result.error), "no records");
}

// Inputs whose cost would show if the parser rescanned them per line or per
// record: they must finish within the test's time limit.
struct LargeCase
{
    const char* name;
    std::string text;
    bool ok;
    size_t line;
};

std::vector<LargeCase> LargeCases()
{
    std::string manyRecords = kHeader + "\n";
    for (uint32_t i = 0; i < 100000; ++i) {
        manyRecords += Record(3, i * 4, "\x11\x22\x33\x44") + "\n";
    }
    manyRecords += Record(6, 100000) + "\n" + Record(7, 0) + "\n";
    std::string crLfTail = Lines({kHeader, kEnd});
    for (int i = 0; i < 1 << 21; ++i) {
        crLfTail += "\r\n";
    }
    return {
        {"ManyRecords", manyRecords, true, 0},
        {"ManyEmptyLinesAfterTermination", crLfTail, true, 0},
        {"OnlyLineEnds", std::string(4 << 20, '\n'), false, 1},
        {"OneHugeLine", kHeader + "\nS1" + std::string(4 << 20, 'F'), false, 2},
        {"HugeLineOfNonHex", kHeader + "\nS1" + std::string(4 << 20, 'z'), false, 2},
    };
}

TEST(SRecordLargeInput, IsHandledInOnePass)
{
    const std::vector<LargeCase> cases = LargeCases();
    for (const LargeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SRecordParseResult result = Parse(c.text);
        EXPECT_EQ(result.ok, c.ok) << SRecordErrorText(result.error);
        if (!c.ok) {
            EXPECT_EQ(result.error.line, c.line);
        }
    }
    const SRecordParseResult many = Parse(cases[0].text);
    ASSERT_TRUE(many.ok);
    ASSERT_EQ(many.image.data.size(), 100000u);
    EXPECT_EQ(many.image.data.back().address, 99999u * 4);
}

// ---------------------------------------------------------------------------
// The writer.

// Known lines of the published sample and of the classic S1/S9 forms.
struct KnownLine
{
    int type;
    uint32_t address;
    std::string data;
    std::string line;
};

TEST(SRecordFormat, WritesKnownLines)
{
    const std::vector<KnownLine> cases = {
        {0, 0, std::string("hello     \0\0", 12), kSampleLines[0]},
        {1, 0x0038, std::string("Hello world.\n\0", 14), kSampleLines[3]},
        {5, 3, "", kSampleLines[4]},
        {9, 0, "", kSampleLines[5]},
    };
    for (const KnownLine& c : cases) {
        EXPECT_EQ(Record(c.type, c.address, c.data), c.line);
    }
}

// The sum of every byte after the type, checksum included, is 0xFF.
bool ChecksumHolds(const std::string& line)
{
    if (line.size() < 4 || line.size() % 2 != 0) {
        return false;
    }
    unsigned sum = 0;
    for (size_t i = 2; i < line.size(); i += 2) {
        sum += static_cast<unsigned>(std::stoul(line.substr(i, 2), nullptr, 16));
    }
    return (sum & 0xFF) == 0xFF;
}

struct WidthCase
{
    int dataType;
    int endType;
    uint32_t maxAddress;
    size_t maxData;
};

// Formats records of every width at the ends of their address and length
// ranges, and reads them back.
TEST(SRecordFormat, RoundTripsEveryWidth)
{
    const std::vector<WidthCase> widths = {
        {1, 9, 0xFFFF, 252},
        {2, 8, 0xFFFFFF, 251},
        {3, 7, 0xFFFFFFFF, 250},
    };
    for (const WidthCase& width : widths) {
        for (const uint32_t address : {0u, 1u, width.maxAddress / 3, width.maxAddress}) {
            for (const size_t length : {size_t{0}, size_t{1}, size_t{32}, width.maxData}) {
                SCOPED_TRACE(std::string("S") + std::to_string(width.dataType) + " at " + std::to_string(address) +
                             " with " + std::to_string(length) + " bytes");
                std::vector<uint8_t> data(length);
                for (size_t i = 0; i < length; ++i) {
                    data[i] = static_cast<uint8_t>(i * 37 + address);
                }
                const std::string line = FormatSRecord(width.dataType, address, data);
                const std::string end = FormatSRecord(width.endType, address, {});
                ASSERT_EQ(line.size(), 2 + 2 * (1 + static_cast<size_t>(width.dataType) + 1 + length + 1));
                EXPECT_TRUE(ChecksumHolds(line)) << line;
                EXPECT_TRUE(ChecksumHolds(end)) << end;
                EXPECT_EQ(line.find_first_of("abcdef"), std::string::npos);

                const SRecordParseResult result = Parse(Lines({kHeader, line, Record(5, 1), end}));
                ASSERT_TRUE(result.ok) << SRecordErrorText(result.error);
                ASSERT_EQ(result.image.data.size(), 1u);
                EXPECT_EQ(result.image.data[0].type, width.dataType);
                EXPECT_EQ(result.image.data[0].address, address);
                EXPECT_EQ(result.image.data[0].bytes, data);
                EXPECT_EQ(result.image.entryAddress, address);
            }
        }
    }
}

TEST(SRecordFormat, RoundTripsCountsAndHeaders)
{
    for (const uint32_t count : {0u, 1u, 0xFFFFu, 0x10000u, 0xFFFFFFu}) {
        const int type = count > 0xFFFF ? 6 : 5;
        const std::string line = FormatSRecord(type, count, {});
        EXPECT_TRUE(ChecksumHolds(line)) << line;
        // The parser checks the value it decodes against the data records,
        // so a file of none shows it read back the value written.
        const SRecordParseResult result = Parse(Lines({kHeader, line, kEnd}));
        EXPECT_EQ(result.ok, count == 0) << line;
        if (count != 0) {
            EXPECT_NE(SRecordErrorText(result.error).find("says " + std::to_string(count) + " data records"),
                      std::string::npos)
                << SRecordErrorText(result.error);
        }
    }
    for (const std::string& header : {std::string(), std::string("QVFW 1.06"), std::string(252, '~')}) {
        const SRecordParseResult result = Parse(Lines({Record(0, 0, header), kEnd}));
        ASSERT_TRUE(result.ok) << SRecordErrorText(result.error);
        EXPECT_EQ(result.image.header, header);
    }
}

struct RefusedFormat
{
    const char* name;
    int type;
    uint32_t address;
    size_t length;
};

TEST(SRecordFormat, RefusesWhatNoRecordCanHold)
{
    const std::vector<RefusedFormat> cases = {
        {"ReservedType", 4, 0, 0},
        {"NegativeType", -1, 0, 0},
        {"TypeTen", 10, 0, 0},
        {"S0AddressTooWide", 0, 0x10000, 0},
        {"S1AddressTooWide", 1, 0x10000, 0},
        {"S2AddressTooWide", 2, 0x1000000, 0},
        {"S5CountTooWide", 5, 0x10000, 0},
        {"S6CountTooWide", 6, 0x1000000, 0},
        {"S8AddressTooWide", 8, 0x1000000, 0},
        {"S9AddressTooWide", 9, 0x10000, 0},
        {"S0DataTooLong", 0, 0, 253},
        {"S1DataTooLong", 1, 0, 253},
        {"S2DataTooLong", 2, 0, 252},
        {"S3DataTooLong", 3, 0, 251},
        {"S7DataTooLong", 7, 0, 251},
    };
    for (const RefusedFormat& c : cases) {
        const std::vector<uint8_t> data(c.length, 0x55);
        EXPECT_EQ(FormatSRecord(c.type, c.address, data), "") << c.name;
        if (c.length > 0) {
            const std::vector<uint8_t> shorter(c.length - 1, 0x55);
            EXPECT_NE(FormatSRecord(c.type, c.address, shorter), "") << c.name << ", one byte shorter";
        }
    }
}

// ---------------------------------------------------------------------------
// The version text in the header.

struct VersionCase
{
    std::string header;
    std::string version;
};

TEST(SRecordHeader, YieldsTheVersionText)
{
    const std::vector<VersionCase> cases = {
        {"QVFW 1.06", "1.06"},
        {"QVFW 2.10 beta", "2.10 beta"},
        {std::string("QVFW 3.0\0\0\0", 11), "3.0"},
        {std::string("QVFW 3.0\0x", 10), "3.0"},
        {"QVFW ", ""},
        {"QVFW", ""},
        {"QVFW1.06", ""},
        {"qvfw 1.06", ""},
        {" QVFW 1.06", ""},
        {"XQVFW 1.06", ""},
        {"hello", ""},
        {"", ""},
    };
    for (const VersionCase& c : cases) {
        SRecordImage image;
        image.header = c.header;
        EXPECT_EQ(HeaderVersion(image), c.version) << "header \"" << c.header << "\"";
    }
}

// ---------------------------------------------------------------------------
// The sample image generator.

GeneratedImage Generate(size_t size, std::string_view version = kDefaultImageVersion)
{
    ImageOptions options;
    options.size = size;
    options.version = std::string(version);
    return GenerateSampleImage(options);
}

// Everything the generator promises of an image it made.
void ExpectSoundImage(const GeneratedImage& image, size_t size, std::string_view version)
{
    ASSERT_TRUE(image.ok) << image.error;
    ASSERT_EQ(image.bytes.size(), size);
    EXPECT_EQ(std::count(image.bytes.begin(), image.bytes.end(), '\r'), 0);
    EXPECT_EQ(image.bytes.back(), '\n');
    const SRecordParseResult parsed = ParseSRecordImage(image.bytes);
    ASSERT_TRUE(parsed.ok) << "line " << parsed.error.line << ": " << SRecordErrorText(parsed.error);
    EXPECT_EQ(parsed.image.header, "QVFW " + std::string(version));
    EXPECT_EQ(HeaderVersion(parsed.image), version);
    EXPECT_EQ(parsed.image.entryAddress, kImageStartAddress);
    EXPECT_EQ(parsed.image.recordCount, parsed.image.data.size() + 3);  // header, count, termination
    const std::vector<SRecordData>& data = parsed.image.data;
    ASSERT_FALSE(data.empty());
    // One assertion for all records keeps images of 100,000 records quick to check.
    uint32_t next = kImageStartAddress;
    for (size_t i = 0; i < data.size(); ++i) {
        const bool full = data[i].bytes.size() == 32 || i + 2 >= data.size();
        if (data[i].type != 3 || data[i].address != next || data[i].bytes.empty() || !full) {
            ADD_FAILURE() << "record " << i << " of " << data.size() << ": S" << int{data[i].type} << " at "
                          << data[i].address << " (expected " << next << ") with " << data[i].bytes.size()
                          << " bytes";
            return;
        }
        next += static_cast<uint32_t>(data[i].bytes.size());
    }
}

TEST(ImageGenerator, DefaultImage)
{
    const GeneratedImage image = GenerateSampleImage(ImageOptions{});
    ExpectSoundImage(image, 260580, "1.06");
    EXPECT_EQ(HeaderVersion(ParseSRecordImage(image.bytes).image), "1.06");
}

TEST(ImageGenerator, SameBytesEveryRun)
{
    const GeneratedImage first = GenerateSampleImage(ImageOptions{});
    const GeneratedImage second = GenerateSampleImage(ImageOptions{});
    ASSERT_TRUE(first.ok && second.ok);
    EXPECT_TRUE(first.bytes == second.bytes);

    // The payload comes from one fixed sequence whatever the size: a smaller
    // image's data are the start of a larger one's.
    const SRecordImage large = ParseSRecordImage(first.bytes).image;
    const SRecordImage small = ParseSRecordImage(Generate(5000).bytes).image;
    std::vector<uint8_t> largePayload;
    std::vector<uint8_t> smallPayload;
    for (const SRecordData& record : large.data) {
        largePayload.insert(largePayload.end(), record.bytes.begin(), record.bytes.end());
    }
    for (const SRecordData& record : small.data) {
        smallPayload.insert(smallPayload.end(), record.bytes.begin(), record.bytes.end());
    }
    ASSERT_FALSE(smallPayload.empty());
    ASSERT_GT(largePayload.size(), smallPayload.size());
    EXPECT_TRUE(std::equal(smallPayload.begin(), smallPayload.end(), largePayload.begin()));

    // And it is not a constant or short cycle.
    const std::set<uint8_t> values(largePayload.begin(), largePayload.end());
    EXPECT_GT(values.size(), 200u);
    EXPECT_FALSE(std::equal(largePayload.begin(), largePayload.begin() + 1000, largePayload.begin() + 1000));
}

TEST(ImageGenerator, MeetsEverySizeFromTheMinimum)
{
    for (const std::string_view version : {std::string_view("1.06"), std::string_view("10.2.3-rc1")}) {
        const size_t minimum = MinimumImageSize(version);
        EXPECT_LT(minimum, 128u) << version;
        for (size_t size = minimum; size < minimum + 600; ++size) {
            SCOPED_TRACE(std::string(version) + ", " + std::to_string(size) + " bytes");
            ExpectSoundImage(Generate(size, version), size, version);
            if (testing::Test::HasFatalFailure()) {
                return;
            }
        }
        // Below the minimum a size is met exactly or refused with a reason.
        for (size_t size = 0; size < minimum; ++size) {
            SCOPED_TRACE(std::string(version) + ", " + std::to_string(size) + " bytes");
            const GeneratedImage image = Generate(size, version);
            if (image.ok) {
                ExpectSoundImage(image, size, version);
            } else {
                EXPECT_NE(image.error.find(std::to_string(size) + " bytes"), std::string::npos) << image.error;
                EXPECT_TRUE(image.bytes.empty());
            }
        }
        EXPECT_FALSE(Generate(minimum - 1, version).ok) << "the minimum is not the smallest";
    }
}

// Around the point where the records outgrow an S5 count, and at the largest size.
TEST(ImageGenerator, MeetsLargeSizes)
{
    // 0xFFFF lines of 32 bytes, 79 characters each, and the 66 of header,
    // count and termination: from there on sizes alternate between S5 and S6.
    const size_t limit = 79 * 0xFFFF + 66;
    bool belowSeen = false;
    bool aboveSeen = false;
    for (size_t size = limit - 3; size < limit + 5; ++size) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        const GeneratedImage image = Generate(size);
        ExpectSoundImage(image, size, "1.06");
        if (testing::Test::HasFatalFailure()) {
            return;
        }
        const size_t records = ParseSRecordImage(image.bytes).image.data.size();
        belowSeen = belowSeen || records <= 0xFFFF;
        aboveSeen = aboveSeen || records > 0xFFFF;
    }
    EXPECT_TRUE(belowSeen && aboveSeen) << "the sizes do not straddle the S5 limit";

    ExpectSoundImage(Generate(kMaximumImageSize), kMaximumImageSize, "1.06");
    const GeneratedImage tooLarge = Generate(kMaximumImageSize + 1);
    EXPECT_FALSE(tooLarge.ok);
    EXPECT_FALSE(tooLarge.error.empty());
}

TEST(ImageGenerator, CarriesTheVersion)
{
    for (const std::string& version : {std::string("1.06"), std::string("2.0-rc1"), std::string("x"),
                                       std::string("with spaces"), std::string(247, 'v')}) {
        SCOPED_TRACE(version);
        const size_t size = MinimumImageSize(version) + 1000;
        ExpectSoundImage(Generate(size, version), size, version);
    }
}

TEST(ImageGenerator, RefusesUnusableVersions)
{
    for (const std::string& version : {std::string(), std::string(248, 'v'), std::string("1.0\t"),
                                       std::string("1.0\n"), std::string("\x7F"), std::string("1.0\xC3\xA9"),
                                       std::string("1\0", 2)}) {
        const GeneratedImage image = Generate(kDefaultImageSize, version);
        EXPECT_FALSE(image.ok) << "version \"" << version << "\"";
        EXPECT_FALSE(image.error.empty());
        EXPECT_TRUE(image.bytes.empty());
    }
}

// ---------------------------------------------------------------------------
// The generator's command line.

struct CommandCase
{
    const char* name;
    std::vector<std::string_view> arguments;
    bool ok;
    std::string output;  // or a fragment of the error
    size_t size;
    std::string version;
};

TEST(ImageGeneratorCommand, ReadsItsArguments)
{
    const std::vector<CommandCase> cases = {
        {"OutputOnly", {"out.s19"}, true, "out.s19", kDefaultImageSize, "1.06"},
        {"Size", {"out.s19", "--size", "1000"}, true, "out.s19", 1000, "1.06"},
        {"Version", {"out.s19", "--version", "2.0"}, true, "out.s19", kDefaultImageSize, "2.0"},
        {"OptionsFirst", {"--version", "2.0", "--size", "64", "img"}, true, "img", 64, "2.0"},
        {"OutputBetween", {"--size", "77", "dir/img.s19", "--version", "3"}, true, "dir/img.s19", 77, "3"},
        {"DashIsAFileName", {"-"}, true, "-", kDefaultImageSize, "1.06"},
        {"VersionLooksLikeOption", {"out", "--version", "--size"}, true, "out", kDefaultImageSize, "--size"},
        {"NoArguments", {}, false, "no output file", 0, ""},
        {"OnlyOptions", {"--size", "100"}, false, "no output file", 0, ""},
        {"TwoOutputs", {"a", "b"}, false, "more than one output file", 0, ""},
        {"EmptyOutput", {""}, false, "empty", 0, ""},
        {"SizeWithoutValue", {"out", "--size"}, false, "--size needs a value", 0, ""},
        {"VersionWithoutValue", {"out", "--version"}, false, "--version needs a value", 0, ""},
        {"SizeNotANumber", {"out", "--size", "big"}, false, "decimal number", 0, ""},
        {"SizeWithSuffix", {"out", "--size", "12k"}, false, "decimal number", 0, ""},
        {"SizeNegative", {"out", "--size", "-1"}, false, "decimal number", 0, ""},
        {"SizeEmpty", {"out", "--size", ""}, false, "decimal number", 0, ""},
        {"SizeHex", {"out", "--size", "0x100"}, false, "decimal number", 0, ""},
        {"SizeOverflow", {"out", "--size", "99999999999999999999999"}, false, "decimal number", 0, ""},
        {"SizeTwice", {"out", "--size", "1", "--size", "2"}, false, "--size is given twice", 0, ""},
        {"VersionTwice", {"out", "--version", "1", "--version", "2"}, false, "--version is given twice", 0, ""},
        {"UnknownOption", {"out", "--seed", "1"}, false, "unknown option --seed", 0, ""},
        {"JoinedValue", {"out", "--size=100"}, false, "unknown option --size=100", 0, ""},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GeneratorCommand command = ParseGeneratorCommand(c.arguments);
        ASSERT_EQ(command.ok, c.ok) << command.error;
        if (c.ok) {
            EXPECT_EQ(command.outputPath, c.output);
            EXPECT_EQ(command.options.size, c.size);
            EXPECT_EQ(command.options.version, c.version);
        } else {
            EXPECT_NE(command.error.find(c.output), std::string::npos) << command.error;
        }
    }
}

}  // namespace
