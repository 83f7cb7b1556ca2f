// The updater's arguments, and the pieces of its output that machines read.
#include "tests/updater/UpdaterTestSupport.h"
#include "tools/quorvel-update/CommandLine.h"
#include "tools/quorvel-update/Crc32.h"
#include "tools/quorvel-update/JsonLine.h"
#include "tools/quorvel-update/Utf8.h"

namespace {

struct ArgumentCase {
    std::vector<std::string> arguments;
    bool ok;
    Command command;
    std::string path;
    bool blocking;
    bool json;
    std::string simFault;
    std::string error;  // part of it, when !ok
};

TEST(CommandLine, ReadsCommandsOptionsAndRefusesTheRest)
{
    const ArgumentCase cases[] = {
        {{"flash"}, true, Command::Flash, "", false, false, "", ""},
        {{"flash", "new.s19", "--blocking"}, true, Command::Flash, "new.s19", true, false, "", ""},
        {{"--json", "info"}, true, Command::Info, "", false, true, "", ""},
        {{"export", "out.s19"}, true, Command::Export, "out.s19", false, false, "", ""},
        {{"flash", "--sim-fault", "stall"}, true, Command::Flash, "", false, false, "stall", ""},
        {{"flash", "--sim-fault=vanish"}, true, Command::Flash, "", false, false, "vanish", ""},
        {{}, false, Command::None, "", false, false, "", "no command"},
        {{"erase"}, false, Command::None, "", false, false, "", "unknown command erase"},
        {{"flash", "--fast"}, false, Command::None, "", false, false, "", "unknown option --fast"},
        {{"flash", "a.s19", "b.s19"}, false, Command::None, "", false, false, "", "too many"},
        {{"info", "a.s19"}, false, Command::None, "", false, false, "", "too many"},
        {{"flash", "--sim-fault"}, false, Command::None, "", false, false, "", "needs a fault name"},
        {{"flash", "--sim-fault="}, false, Command::None, "", false, false, "", "needs a fault name"},
    };
    for (const ArgumentCase& c : cases) {
        const CommandLine line = ParseCommandLine(c.arguments);
        const std::string name = ::testing::PrintToString(c.arguments);
        EXPECT_EQ(line.ok, c.ok) << name;
        if (!c.ok) {
            EXPECT_NE(line.error.find(c.error), std::string::npos) << name << ": " << line.error;
            continue;
        }
        EXPECT_EQ(line.command, c.command) << name;
        EXPECT_EQ(line.path, c.path) << name;
        EXPECT_EQ(line.blocking, c.blocking) << name;
        EXPECT_EQ(line.json, c.json) << name;
        EXPECT_EQ(line.simFault, c.simFault) << name;
    }
}

TEST(CommandLine, HelpNeedsNoCommandAndEachCommandHasItsOwn)
{
    EXPECT_TRUE(ParseCommandLine({"--help"}).ok);
    EXPECT_TRUE(ParseCommandLine({"flash", "--help"}).help);
    EXPECT_NE(UsageText(Command::Flash, true).find("flash [IMAGE]"), std::string::npos);
    EXPECT_NE(UsageText(Command::Flash, true).find("--sim-fault"), std::string::npos);
    EXPECT_EQ(UsageText(Command::Flash, false).find("--sim-fault"), std::string::npos);
    EXPECT_NE(UsageText(Command::Export, true).find("export [FILE]"), std::string::npos);
    EXPECT_NE(UsageText(Command::Info, true).find("info"), std::string::npos);
}

TEST(Crc32, GivesTheCheckValueOfTheReflectedPolynomial)
{
    const std::string check = "123456789";
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

TEST(Utf8FromUtf16, EncodesEveryRangeAndReplacesLoneSurrogates)
{
    const struct {
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {u"", ""},
        {u"A device.\r\n", "A device.\r\n"},
        {u"\u00e9", "\xC3\xA9"},
        {u"\u20ac", "\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t(0xD800)) + u"x", "\xEF\xBF\xBDx"},
        {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8FromUtf16(c.text.c_str()), c.utf8);
    }
    EXPECT_EQ(Utf8FromUtf16(nullptr), "");
}

TEST(JsonLine, EscapesWhatJsonRequiresAndReadsBack)
{
    const std::string awkward = "quote \" backslash \\ line\r\n tab\t bell\x07 \xC3\xA9";
    const std::string line =
        JsonLine().Add("text", awkward).Add("n", int64_t{-12}).Add("ok", true).AddNull("none").Text();
    EXPECT_EQ(line.find('\n'), std::string::npos);
    JsonObject object;
    ASSERT_TRUE(ParseFlatJson(line, &object)) << line;
    EXPECT_EQ(object["text"].text, awkward);
    EXPECT_EQ(object["n"].text, "-12");
    EXPECT_EQ(object["ok"].kind, JsonValue::Bool);
    EXPECT_EQ(object["ok"].text, "true");
    EXPECT_EQ(object["none"].kind, JsonValue::Null);
}

}  // namespace
