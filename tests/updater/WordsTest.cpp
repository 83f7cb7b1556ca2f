// The tool's words as a person reads them: messages broken between words to
// the terminal's width, help that fits 80 columns, and the udev rule named
// where this installation keeps it.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "programs/quorvel-update/CommandLine.h"
#include "programs/quorvel-update/UdevRule.h"
#include "programs/quorvel-update/Wrap.h"
#include "tests/updater/UpdaterTestSupport.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The words of a text, whatever the spaces and line breaks between them.
std::vector<std::string> WordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

TEST(WrapMessage, BreaksBetweenWordsWithThePrefixFirstAndAnIndentAfter)
{
    const struct {
        const char* text;
        int columns;
        const char* lines;
    } cases[] = {
        {"short enough", 80, "tool: short enough\n"},
        {"one two three four", 14, "tool: one two\n  three four\n"},
        {"one two three four", 13, "tool: one two\n  three four\n"},
        {"one two three four", 12, "tool: one\n  two three\n  four\n"},
        // A word wider than a line stands alone, whole.
        {"see /a/very/long/path/to/a/file now", 16, "tool: see\n  /a/very/long/path/to/a/file\n  now\n"},
        {"/a/very/long/path/to/a/file", 10, "tool:\n  /a/very/long/path/to/a/file\n"},
        // A newline breaks; the spaces that lead the next line stay.
        {"the faults are:\n  stall   never completes", 80, "tool: the faults are:\n    stall   never completes\n"},
        {"trailing\n", 80, "tool: trailing\n"},
        {"", 80, "tool: \n"},
        {"a b", 0, "tool: a\n  b\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrapMessage("tool: ", c.text, c.columns), c.lines) << c.text << " at " << c.columns;
    }
    EXPECT_EQ(WrapMessage("  --x  ", "alpha beta gamma", 18, "       "), "  --x  alpha beta\n       gamma\n");
}

// Every command's help, with and without the simulation's options: lines of
// 80 columns at most and no Markdown quoting.
TEST(Usage, FitsEightyColumnsWithoutBackticks)
{
    for (const Command command : {Command::None, Command::Info, Command::Flash, Command::Check, Command::Export}) {
        for (const bool simulation : {true, false}) {
            const std::string text = UsageText(command, simulation);
            for (const std::string& line : LinesOf(text)) {
                EXPECT_LE(line.size(), 80u) << line;
            }
            EXPECT_EQ(text.find('`'), std::string::npos) << text;
        }
    }
}

// The options of a help text: the words that lead an option's line.
std::vector<std::string> OptionsOf(const std::string& text)
{
    std::vector<std::string> options;
    for (const std::string& line : LinesOf(text)) {
        if (line.rfind("  -", 0) != 0) {
            continue;
        }
        for (const std::string& word : WordsOf(line)) {
            if (word[0] != '-' && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos) {
                break;
            }
            options.push_back(word.back() == ',' ? word.substr(0, word.size() - 1) : word);
        }
    }
    return options;
}

TEST(Usage, TheOverviewListsEveryOptionOfEveryCommand)
{
    const std::vector<std::string> overview = OptionsOf(UsageText(Command::None, true));
    for (const std::string& option : {"--version", "--dry-run", "--allow-reinstall", "--allow-older", "--force"}) {
        EXPECT_NE(std::find(overview.begin(), overview.end(), option), overview.end()) << option;
    }
    for (const Command command : {Command::Info, Command::Flash, Command::Check, Command::Export}) {
        for (const std::string& option : OptionsOf(UsageText(command, true))) {
            EXPECT_NE(std::find(overview.begin(), overview.end(), option), overview.end())
                << option << " of " << CommandName(command);
        }
    }
}

class UdevRuleLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ::testing::TempDir() + "udev-layout-" + std::to_string(getpid());
        fs::remove_all(root);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string Put(const std::string& relative)
    {
        const fs::path path = root + "/" + relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "SUBSYSTEM==\"usb\"\n";
        return fs::canonical(path).string();
    }

    std::string root;
};

TEST_F(UdevRuleLayout, IsFoundBesideTheBuildTreeAndTheInstallTree)
{
    fs::create_directories(root + "/none/bin");
    EXPECT_EQ(FindUdevRule(root + "/none/bin"), "");
    EXPECT_EQ(FindUdevRule(""), "");

    const std::string built = Put("build/contrib/udev/70-quorvel.rules");
    EXPECT_EQ(FindUdevRule(root + "/build"), built);

    fs::create_directories(root + "/quorvel-1.0.0-linux-x86_64/bin");
    const std::string unpacked = Put("quorvel-1.0.0-linux-x86_64/lib/udev/rules.d/70-quorvel.rules");
    EXPECT_EQ(FindUdevRule(root + "/quorvel-1.0.0-linux-x86_64/bin"), unpacked);

    // A folder of that name only is no rule.
    fs::create_directories(root + "/odd/bin");
    fs::create_directories(root + "/odd/lib/udev/rules.d/70-quorvel.rules");
    EXPECT_EQ(FindUdevRule(root + "/odd/bin"), "");
}

TEST(UdevRuleAdvice, CopiesARuleUdevDoesNotReadAndReloadsOneItDoes)
{
    const bool etcHasIt = fs::exists("/etc/udev/rules.d/70-quorvel.rules");
    const std::string copy = UdevRuleAdvice("/opt/quorvel/lib/udev/rules.d/70-quorvel.rules");
    if (!etcHasIt) {
        EXPECT_NE(copy.find("'sudo cp /opt/quorvel/lib/udev/rules.d/70-quorvel.rules /etc/udev/rules.d/', then "
                            "'sudo udevadm control --reload-rules && sudo udevadm trigger'"),
                  std::string::npos)
            << copy;
        EXPECT_NE(UdevRuleAdvice("").find("70-quorvel.rules (see docs/linux.md)"), std::string::npos);
    }
    const std::string packaged = UdevRuleAdvice("/usr/lib/udev/rules.d/70-quorvel.rules");
    EXPECT_NE(packaged.find("the udev rule /usr/lib/udev/rules.d/70-quorvel.rules is installed"), std::string::npos)
        << packaged;
    EXPECT_NE(packaged.find("'sudo udevadm control --reload-rules && sudo udevadm trigger'"), std::string::npos);
    EXPECT_EQ(packaged.find("cp "), std::string::npos) << packaged;
}

}  // namespace
