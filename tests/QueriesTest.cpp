// The device queries: blocks on the wire, answers returned unchanged, the
// version text converted, and every failure with its message.
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "commands/VersionText.h"
#include "tests/TestSupport.h"

namespace {

qvsim::Bytes VersionReply(const std::string& text)
{
    qvsim::Bytes reply(160, 0);
    for (size_t i = 0; i < 64; ++i) {
        reply[i] = static_cast<uint8_t>('A' + i % 26);  // not part of the text
    }
    std::copy(text.begin(), text.begin() + std::min<size_t>(text.size(), 96), reply.begin() + 64);
    return reply;
}

class Queries : public ConnectedDevice {};
QV_BOTH_MODES(Queries);

TEST_P(Queries, SendInitFWCommandSendsSecondThenFirstAndReturnsTheAnswer)
{
    qvsim::Deliver(device, Block(20, 0xFFFFFFFF, 0));
    EXPECT_EQ(SendInitFWCommand(7, 9), -1) << "the 32 bits the device sent";
    EXPECT_EQ(qvsim::Received(device),
              (qvsim::Bytes{0x14, 0, 0, 0, 0x09, 0, 0, 0, 0x07, 0, 0, 0}));
}

TEST_P(Queries, IsWriteableAsksAboutTheWriteCommandAndReturnsTheAnswerUnchanged)
{
    qvsim::Deliver(device, Block(0, 5, 0x77));  // a reply code of 0 is accepted
    EXPECT_EQ(IsWriteable(), 5);
    EXPECT_EQ(qvsim::Received(device), Block(2, 6, 0));
}

TEST_P(Queries, GetFirmwareVersionSendsTheVersionCommandAndConvertsTheText)
{
    qvsim::Deliver(device, VersionReply("1.05"));
    EXPECT_DOUBLE_EQ(GetFirmwareVersion(), 1.05);
    EXPECT_EQ(qvsim::Received(device),
              (qvsim::Bytes{0x01, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0, 0, 0}));
}

TEST_P(Queries, GetFirmwareVersionTakesTheReplyInPieces)
{
    const qvsim::Bytes reply = VersionReply("3.25");
    qvsim::Deliver(device, qvsim::Bytes(reply.begin(), reply.begin() + 100));
    qvsim::Deliver(device, qvsim::Bytes(reply.begin() + 100, reply.end()), 10);
    EXPECT_DOUBLE_EQ(GetFirmwareVersion(), 3.25);
}

// ---- Failures: which name each one records.

struct FailureCase {
    const char* name;
    bool sendFails;
    int (*query)();
    const char16_t* operation;  // null: none of its own
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class QueryFailure : public ::testing::TestWithParam<std::tuple<int, FailureCase>> {};

TEST_P(QueryFailure, RecordsItsOwnNameAndReturnsZero)
{
    const int mode = std::get<0>(GetParam());
    const FailureCase& c = std::get<1>(GetParam());
    const qvsim::DeviceId device = qvsim::Attach();
    ASSERT_EQ(QueryNumberOfDevices(), 1);
    ASSERT_EQ(ConnectToTheDevice(mode), 1);
    // Not collected: the device stays silent until the collection gives up.
    if (c.sendFails) {
        qvsim::ScriptWrite(device, {qvsim::WriteStep::Fail, 0, 0, ERROR_GEN_FAILURE});
    }
    EXPECT_EQ(c.query(), 0);

    std::u16string expected;
    if (c.operation) {
        // The code the last failing call left: the send's error, or that of
        // the last read (its collection after the wait; the driver's pipe
        // timeout). The wait for the cancelled read does not replace it.
        const int code = c.sendFails ? 31 : mode == kOverlapped ? 996 : 121;
        const std::u16string text =
            code == 31    ? u"A device attached to the system is not functioning.\r\n"
            : code == 996 ? u"Overlapped I/O event is not in a signaled state.\r\n"
                          : u"The semaphore timeout period has expired.\r\n";
        expected = Message(c.operation, code, text);
    } else if (mode == kOverlapped) {
        expected = c.sendFails
            ? Message(u"WritePipe", 31, u"A device attached to the system is not functioning.\r\n")
            : Message(u"ReadPipe", 996, u"Overlapped I/O event is not in a signaled state.\r\n");
    } else {
        expected = u"<null>";  // blocking transfers record nothing
    }
    EXPECT_EQ(LastMessage(), expected);
}

int Version()
{
    return GetFirmwareVersion() == 0.0 ? 0 : 1;
}

int Init()
{
    return SendInitFWCommand(1, 2);
}

INSTANTIATE_TEST_SUITE_P(
    , QueryFailure,
    ::testing::Combine(
        ::testing::Values(kBlocking, kOverlapped),
        ::testing::Values(FailureCase{"VersionNotSent", true, Version, nullptr},
                          FailureCase{"VersionNotCollected", false, Version, nullptr},
                          FailureCase{"WriteableNotSent", true, IsWriteable, u"IsSupportedCommand"},
                          FailureCase{"WriteableNotCollected", false, IsWriteable,
                                      u"ISsupportedCommand"},
                          FailureCase{"InitNotSent", true, Init, u"SendInitFWCmd"},
                          FailureCase{"InitNotCollected", false, Init, u"SendInitFWCmd"})),
    [](const auto& info) {
        return std::string(ModeName(std::get<0>(info.param))) + std::get<1>(info.param).name;
    });

TEST(NeverOpenedPipes, EveryQueryFailsWithTheMessageOfItsFailedSend)
{
    EXPECT_EQ(GetFirmwareVersion(), 0.0);
    EXPECT_EQ(IsWriteable(), 0);
    // The failed send leaves the code of its last failing call, the cancel
    // on the empty handle.
    const std::u16string invalid = u"The handle is invalid.\r\n";
    EXPECT_EQ(LastMessage(), Message(u"IsSupportedCommand", 6, invalid));
    EXPECT_EQ(SendInitFWCommand(7, 9), 0);
    EXPECT_EQ(LastMessage(), Message(u"SendInitFWCmd", 6, invalid));
}

// ---- The version text

struct TextCase {
    const char* name;
    std::string text;
    double value;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class VersionText : public ::testing::TestWithParam<TextCase> {};

TEST_P(VersionText, ConvertsAsTheCLocaleWould)
{
    const qvsim::Bytes reply = VersionReply(GetParam().text);
    EXPECT_DOUBLE_EQ(ConvertVersionText(reply.data() + 64, 96), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    , VersionText,
    ::testing::Values(TextCase{"Plain", "1.05", 1.05},
                      TextCase{"SpacesThenLetters", "  2.5beta", 2.5},
                      TextCase{"OtherWhiteSpace", "\t\n\v\f\r7", 7.0},
                      TextCase{"LetterFirst", "v1.05", 0.0},
                      TextCase{"Empty", "", 0.0},
                      TextCase{"Signs", "-1.5", -1.5},
                      TextCase{"PlusSign", "+4", 4.0},
                      TextCase{"NoIntegerPart", ".5", 0.5},
                      TextCase{"NoFraction", "5.", 5.0},
                      TextCase{"PointAlone", ".", 0.0},
                      TextCase{"Exponent", "1.25e2x", 125.0},
                      TextCase{"NegativeExponent", "25E-1", 2.5},
                      TextCase{"ExponentWithoutDigits", "3e+", 3.0},
                      TextCase{"CommaIsNotAPoint", "1,05", 1.0},
                      TextCase{"NoInfinity", "inf", 0.0},
                      TextCase{"NoNan", "nan", 0.0},
                      TextCase{"NoHexadecimal", "0x1A", 0.0},
                      TextCase{"Overflow", "1e999", HUGE_VAL},
                      TextCase{"Underflow", "1e-999", 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionTextBounds, Reads96DigitsWithoutAZeroByteAndNothingBeyond)
{
    // The text fills the reply to its end; a digit behind it must not count.
    qvsim::Bytes reply(161, '9');
    reply[64] = '1';
    std::fill(reply.begin() + 65, reply.begin() + 160, '0');
    EXPECT_DOUBLE_EQ(ConvertVersionText(reply.data() + 64, 96), 1e95);
}

TEST_P(Queries, IgnoresTheFirst64BytesOfTheReply)
{
    qvsim::Bytes reply = VersionReply("2.0");
    std::fill(reply.begin(), reply.begin() + 64, '9');
    qvsim::Deliver(device, reply);
    EXPECT_DOUBLE_EQ(GetFirmwareVersion(), 2.0);
}

// Texts longer than a reply's, whose digits alone leave a double's range:
// infinity or zero follows the value, as strtod's does, not the exponent's sign.
TEST(VersionTextBounds, OutOfRangeFollowsTheValue)
{
    const std::string cases[] = {
        "1" + std::string(400, '0') + "e-1",   // huge despite the negative exponent
        "0." + std::string(400, '0') + "1",    // tiny without an exponent
        "0." + std::string(400, '0') + "1e+5", // tiny despite the positive exponent
        "-1" + std::string(400, '0'),
        "1e99999999999999999999",
        "1e-99999999999999999999",
    };
    for (const std::string& text : cases) {
        const double expected = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(ConvertVersionText(reinterpret_cast<const unsigned char*>(text.data()), text.size()),
                  expected)
            << text.substr(0, 12) << "... (" << text.size() << " characters)";
    }
}

// A host that has set a locale with a decimal comma still gets 1.05.
TEST_P(Queries, ConvertsWhateverLocaleTheHostSet)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("qv-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string build = "localedef -i de_DE -f UTF-8 " + (folder / "de_DE.UTF-8").string() +
                              " >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) {
        GTEST_SKIP() << "cannot build a comma locale here (localedef)";
    }
    setenv("LOCPATH", folder.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    ASSERT_EQ(std::atof("1.05"), 1.0) << "the locale does not use a decimal comma";

    qvsim::Deliver(device, VersionReply("1.05"));
    EXPECT_DOUBLE_EQ(GetFirmwareVersion(), 1.05);
    std::setlocale(LC_ALL, "C");
    std::filesystem::remove_all(folder);
}

}  // namespace
