// The updater's arguments, and the pieces of its output that machines read.
#include <algorithm>
#include <regex>
#include <sstream>

#include "programs/core/Crc32.h"
#include "programs/core/JsonLine.h"
#include "programs/core/Outcome.h"
#include "programs/core/Utf8.h"
#include "programs/quorvel-update/CommandLine.h"
#include "programs/quorvel-update/Progress.h"
#include "tests/updater/UpdaterTestSupport.h"

namespace {

struct ArgumentCase {
    std::vector<std::string> arguments;
    bool ok;
    Command command;
    std::string path;
    std::string error;  // part of it, when !ok
};

TEST(CommandLine, ReadsCommandsAndRefusesTheRest)
{
    const ArgumentCase cases[] = {
        {{"flash"}, true, Command::Flash, "", ""},
        {{"flash", "new.s19", "--blocking"}, true, Command::Flash, "new.s19", ""},
        {{"--json", "info"}, true, Command::Info, "", ""},
        {{"export", "out.s19", "--force"}, true, Command::Export, "out.s19", ""},
        {{"check", "new.s19"}, true, Command::Check, "new.s19", ""},
        {{"check"}, true, Command::Check, "", ""},
        {{"--version"}, true, Command::Version, "", ""},
        {{"help"}, true, Command::Help, "", ""},
        {{"help", "flash"}, true, Command::Help, "", ""},
        {{"flash", "--help"}, true, Command::Help, "", ""},
        {{"--sim-fault", "list"}, true, Command::None, "", ""},
        {{}, false, Command::None, "", "no command"},
        {{"erase"}, false, Command::None, "", "unknown command erase"},
        {{"flash", "--fast"}, false, Command::None, "", "unknown option --fast"},
        {{"flash", "a.s19", "b.s19"}, false, Command::None, "", "too many"},
        {{"info", "a.s19"}, false, Command::None, "", "too many"},
        {{"flash", "--sim-fault"}, false, Command::None, "", "--sim-fault needs a value (--sim-fault list"},
        {{"flash", "--sim-fault="}, false, Command::None, "", "--sim-fault needs a value"},
        {{"flash", "--sim-state"}, false, Command::None, "", "--sim-state needs a value"},
        {{"info", "--force"}, false, Command::None, "", "--force belongs to export, not to info"},
        {{"check", "--sim-fault", "stall"}, false, Command::None, "", "--sim-fault belongs to info and flash, not to check"},
        {{"flash", "--sim-fault", "list"}, true, Command::None, "", ""},
        {{"export", "--sim-fault=list"}, false, Command::None, "", "--sim-fault belongs to info and flash"},
        {{"export", "--dry-run"}, false, Command::None, "", "--dry-run belongs to flash"},
        {{"check", "--allow-older"}, false, Command::None, "", "--allow-older belongs to flash"},
        {{"info", "--allow-reinstall"}, false, Command::None, "", "--allow-reinstall belongs to flash"},
        {{"flash", "-q", "-v"}, false, Command::None, "", "exclude each other"},
        {{"help", "erase"}, false, Command::None, "", "no command erase"},
        {{"help", "help"}, false, Command::None, "", "no command help"},
        {{"info", "--version"}, false, Command::None, "", "--version takes no command"},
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
    }
}

TEST(CommandLine, SetsEachOptionAndTheSimulationThatTwoOfThemImply)
{
    using Flag = bool CommandLine::*;
    const struct {
        std::vector<std::string> arguments;
        std::vector<Flag> set;
    } cases[] = {
        {{"flash"}, {}},
        {{"flash", "--blocking"}, {&CommandLine::blocking}},
        {{"flash", "--json", "-q"}, {&CommandLine::json, &CommandLine::quiet}},
        {{"flash", "--quiet"}, {&CommandLine::quiet}},
        {{"flash", "-v"}, {&CommandLine::verbose}},
        {{"flash", "--verbose"}, {&CommandLine::verbose}},
        {{"flash", "--dry-run", "--allow-reinstall", "--allow-older"},
         {&CommandLine::dryRun, &CommandLine::allowReinstall, &CommandLine::allowOlder}},
        {{"export", "--force"}, {&CommandLine::force}},
        {{"info", "--sim"}, {&CommandLine::sim}},
        {{"flash", "--sim-fault", "stall"}, {&CommandLine::sim}},
        {{"flash", "--sim-fault=vanish"}, {&CommandLine::sim}},
        {{"info", "--sim-state", "mouse.state"}, {&CommandLine::sim}},
        {{"info", "--sim-state=mouse.state"}, {&CommandLine::sim}},
    };
    const Flag all[] = {&CommandLine::blocking, &CommandLine::json, &CommandLine::quiet,
                        &CommandLine::verbose, &CommandLine::allowReinstall, &CommandLine::allowOlder,
                        &CommandLine::dryRun, &CommandLine::force, &CommandLine::sim};
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(c.arguments);
        const std::string name = ::testing::PrintToString(c.arguments);
        ASSERT_TRUE(line.ok) << name << ": " << line.error;
        for (size_t i = 0; i < std::size(all); ++i) {
            const bool expected = std::find(c.set.begin(), c.set.end(), all[i]) != c.set.end();
            EXPECT_EQ(line.*all[i], expected) << name << ", option " << i;
        }
    }
    EXPECT_EQ(ParseCommandLine({"flash", "--sim-fault", "stall"}).simFault, "stall");
    EXPECT_EQ(ParseCommandLine({"info", "--sim-state=mouse.state"}).simState, "mouse.state");
}

// The options a command's help lists, by their long names.
std::vector<std::string> HelpOptions(Command command)
{
    std::vector<std::string> options;
    std::istringstream lines(UsageText(command, true));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) == 0) {
            const size_t comma = line.find(", --");
            const size_t start = comma == std::string::npos ? 2 : comma + 2;
            options.push_back(line.substr(start, line.find(' ', start) - start));
        }
    }
    return options;
}

// Every option on every command and request: taken where it applies,
// refused with the commands it belongs to elsewhere, and listed by a
// command's help exactly where that command takes it.
TEST(CommandLine, TakesEachOptionWhereItAppliesAndRefusesItElsewhere)
{
    const struct {
        std::vector<std::string> given;
        const char* name;
        const char* takenBy;  // I info, F flash, C check, E export, V --version, L --sim-fault list alone
    } options[] = {
        {{"--json"}, "--json", "IFCEVL"},
        {{"-q"}, "--quiet", "IFCEVL"},
        {{"--verbose"}, "--verbose", "IFCEVL"},
        {{"--blocking"}, "--blocking", "IF"},
        {{"--dry-run"}, "--dry-run", "F"},
        {{"--allow-reinstall"}, "--allow-reinstall", "F"},
        {{"--allow-older"}, "--allow-older", "F"},
        {{"--force"}, "--force", "E"},
        {{"--sim"}, "--sim", "IFL"},
        {{"--sim-fault", "stall"}, "--sim-fault", "IFL"},
        {{"--sim-state=mouse.state"}, "--sim-state", "IFL"},
    };
    const struct {
        char letter;
        std::vector<std::string> arguments;
        Command command;
        const char* named;  // as a refusal names it
    } targets[] = {
        {'I', {"info"}, Command::Info, "info"},
        {'F', {"flash"}, Command::Flash, "flash"},
        {'C', {"check"}, Command::Check, "check"},
        {'E', {"export"}, Command::Export, "export"},
        {'V', {"--version"}, Command::Version, "--version"},
        {'L', {"--sim-fault", "list"}, Command::None, "--sim-fault list"},
    };
    for (const auto& option : options) {
        for (const auto& target : targets) {
            if (target.letter == 'L' && option.given[0] == "--sim-fault") {
                continue;  // another fault in place of the list
            }
            std::vector<std::string> arguments = target.arguments;
            arguments.insert(arguments.end(), option.given.begin(), option.given.end());
            const std::string name = ::testing::PrintToString(arguments);
            const bool taken = std::string(option.takenBy).find(target.letter) != std::string::npos;
            const CommandLine line = ParseCommandLine(arguments);
            EXPECT_EQ(line.ok, taken) << name << ": " << line.error;
            if (taken) {
                EXPECT_EQ(line.command, target.command) << name;
            } else {
                EXPECT_EQ(line.error.find(std::string(option.name) + " belongs to "), 0u) << name << ": " << line.error;
                EXPECT_NE(line.error.find(std::string(", not to ") + target.named), std::string::npos) << line.error;
            }
            if (std::string("IFCE").find(target.letter) != std::string::npos) {
                const std::vector<std::string> listed = HelpOptions(target.command);
                EXPECT_EQ(std::find(listed.begin(), listed.end(), option.name) != listed.end(), taken)
                    << option.name << " in the help of " << target.named;
            }
        }
    }
    EXPECT_EQ(ParseCommandLine({"info", "--dry-run"}).error, "--dry-run belongs to flash, not to info");
    EXPECT_EQ(ParseCommandLine({"check", "--blocking"}).error, "--blocking belongs to info and flash, not to check");
    // A help asked for with stray options is the help all the same.
    EXPECT_TRUE(ParseCommandLine({"export", "--help", "--blocking"}).ok);
}

TEST(CommandLine, HelpForACommandEitherWayAndEachCommandHasItsOwn)
{
    EXPECT_EQ(ParseCommandLine({"help", "flash"}).helpFor, Command::Flash);
    EXPECT_EQ(ParseCommandLine({"flash", "--help"}).helpFor, Command::Flash);
    EXPECT_EQ(ParseCommandLine({"--help"}).helpFor, Command::None);
    const struct {
        Command command;
        const char* usage;
        const char* option;
    } cases[] = {
        {Command::Flash, "flash [IMAGE]", "--allow-reinstall"},
        {Command::Flash, "flash [IMAGE]", "--dry-run"},
        {Command::Check, "check [IMAGE]", "CRC-32"},
        {Command::Export, "export [FILE]", "--force"},
        {Command::Info, "info [options]", "--blocking"},
        {Command::None, "help [COMMAND]", "--version"},
    };
    for (const auto& c : cases) {
        const std::string text = UsageText(c.command, true);
        EXPECT_NE(text.find(c.usage), std::string::npos) << text;
        EXPECT_NE(text.find(c.option), std::string::npos) << c.option;
        EXPECT_NE(text.find("4 written but unverified"), std::string::npos);
        EXPECT_NE(text.find("130 interrupted"), std::string::npos);
    }
    EXPECT_NE(UsageText(Command::Flash, true).find("--sim-state FILE"), std::string::npos);
    EXPECT_EQ(UsageText(Command::Flash, false).find("--sim"), std::string::npos);
    EXPECT_EQ(UsageText(Command::Export, true).find("--blocking"), std::string::npos);
}

// The codes other programs act on: each error's key and exit status.
TEST(Outcome, EachErrorHasItsKeyAndExitStatus)
{
    const struct {
        ErrorCode code;
        const char* key;
        int status;
    } cases[] = {
        {ErrorCode::BadArguments, "bad-arguments", 2},    {ErrorCode::ImageRefused, "image-refused", 3},
        {ErrorCode::SameVersion, "same-version", 3},      {ErrorCode::OlderVersion, "older-version", 3},
        {ErrorCode::NoMouse, "no-mouse", 1},              {ErrorCode::SeveralMice, "several-mice", 1},
        {ErrorCode::ConnectFailed, "connect-failed", 1},  {ErrorCode::Timeout, "timeout", 1},
        {ErrorCode::TransferFailed, "transfer-failed", 1}, {ErrorCode::Refused, "refused", 1},
        {ErrorCode::VersionMismatch, "version-mismatch", 1}, {ErrorCode::Unverified, "unverified", 4},
        {ErrorCode::Interrupted, "interrupted", 130},     {ErrorCode::IoError, "io-error", 1},
        {ErrorCode::LibraryMissing, "library-missing", 1}, {ErrorCode::Exists, "exists", 1},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(ErrorKey(c.code), c.key);
        EXPECT_EQ(ExitStatusOf(c.code), c.status) << c.key;
        JsonObject json;
        ASSERT_TRUE(ParseFlatJson(JsonHead("flash", c.code, "why").Text(), &json));
        EXPECT_EQ(json["schema"].text, "1");
        EXPECT_EQ(json["ok"].text, "false");
        EXPECT_EQ(json["error"].text, c.key);
        EXPECT_EQ(json["message"].text, "why");
    }
    JsonObject json;
    ASSERT_TRUE(ParseFlatJson(JsonHead(nullptr, ErrorCode::None, "").Text(), &json));
    EXPECT_EQ(json["command"].kind, JsonValue::Null);
    EXPECT_EQ(json["ok"].text, "true");
    EXPECT_EQ(json["error"].kind, JsonValue::Null);
    EXPECT_EQ(json["message"].kind, JsonValue::Null);
}

// What a log needs of every document: which tool and library wrote it, and when.
TEST(Outcome, EveryDocumentNamesTheVersionsAndTheTimeInUtc)
{
    const auto before = std::chrono::system_clock::now();
    JsonObject json;
    ASSERT_TRUE(ParseFlatJson(JsonHead("info", ErrorCode::NoMouse, "none").Text(), &json));
    const auto after = std::chrono::system_clock::now();
    EXPECT_EQ(json["toolVersion"].text, QUORVEL_PROJECT_VERSION);
    EXPECT_EQ(json["libraryVersion"].text, QUORVEL_PROJECT_VERSION);
    EXPECT_EQ(json["time"].kind, JsonValue::String);
    EXPECT_TRUE(std::regex_match(json["time"].text, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")))
        << json["time"].text;
    const std::string earliest = UtcTimeText(before);
    const std::string latest = UtcTimeText(after);
    EXPECT_TRUE(earliest <= json["time"].text && json["time"].text <= latest) << json["time"].text;
}

TEST(UtcTimeText, WritesRfc3339ToTheSecond)
{
    const struct {
        int64_t seconds;  // since 1970 in UTC
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1798231260, "2026-12-25T20:41:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {4102444799, "2099-12-31T23:59:59Z"},
        {-1, "1969-12-31T23:59:59Z"},
    };
    for (const auto& c : cases) {
        const auto time = std::chrono::system_clock::time_point(std::chrono::seconds(c.seconds));
        EXPECT_EQ(UtcTimeText(time), c.text);
        // The fraction of a second is cut off, never rounded up.
        EXPECT_EQ(UtcTimeText(time + std::chrono::milliseconds(999)), c.text);
    }
}

// The bar on terminals of every width: one line, the width less three (the
// last column and the echo of ^C), in full, so that a redraw after \r leaves
// nothing of the one before.
TEST(ProgressBarLine, FitsTheTerminalAndCoversTheLineBefore)
{
    const UpdateProgress progresses[] = {{0, 260580, 0, 85}, {132096, 260580, 43, 85}, {260580, 260580, 85, 85},
                                         {1048576, 1048576, 342, 342}};
    for (int columns : {1, 2, 10, 20, 40, 60, 80, 81, 120, 300}) {
        for (const UpdateProgress& progress : progresses) {
            const std::string line = ProgressBarLine(progress, 1.5, columns);
            EXPECT_EQ(line.size(), static_cast<size_t>(std::max(1, columns - 3))) << columns << ": " << line;
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        }
    }
    const std::string full = ProgressBarLine({132096, 260580, 43, 85}, 1.0, 80);
    EXPECT_EQ(full.rfind("[", 0), 0u);
    EXPECT_NE(full.find("]  50%  132096/260580 bytes  129.0 KiB/s  0:01 left"), std::string::npos) << full;
    // Narrow: the speed goes before the counts, the counts before the percentage.
    EXPECT_NE(ProgressBarLine({132096, 260580, 43, 85}, 1.0, 42).find("]  50%  132096/260580 bytes"), std::string::npos);
    EXPECT_NE(ProgressBarLine({132096, 260580, 43, 85}, 1.0, 20).find("]  50%"), std::string::npos);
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
