#include "programs/quorvel-updater/WindowWords.h"

#include <cctype>
#include <iterator>

#include "programs/quorvel-updater/words/WordTable.h"

namespace {

// In the order of WindowLanguage, with the base language name each answers to.
struct Translation {
    const char* name;
    const WordEntry* words;
};

const Translation kTranslations[] = {
    {"en", kEnglishWords},  {"de", kGermanWords},    {"fr", kFrenchWords},
    {"es", kSpanishWords},  {"ja", kJapaneseWords},  {"zh", kChineseSimplifiedWords},
};
static_assert(std::size(kTranslations) == static_cast<size_t>(WindowLanguage::Count));

thread_local WindowLanguage spoken = WindowLanguage::English;

// "zh-TW" and "zh-Hant-HK": Traditional Chinese, which the Simplified table
// does not serve; plain "zh" is taken as Simplified, as it mostly is.
bool Traditional(const std::vector<std::string>& subtags)
{
    for (size_t i = 1; i < subtags.size(); ++i) {
        const std::string& tag = subtags[i];
        if (tag == "hans") {
            return false;
        }
        if (tag == "hant" || tag == "tw" || tag == "hk" || tag == "mo") {
            return true;
        }
    }
    return false;
}

// "de-AT", "de_AT.UTF-8": {"de", "at"}; the encoding after a point is dropped.
std::vector<std::string> Subtags(const std::string& name)
{
    std::vector<std::string> subtags(1);
    for (const char c : name.substr(0, name.find('.'))) {
        if (c == '-' || c == '_') {
            subtags.emplace_back();
        } else {
            subtags.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return subtags;
}

}  // namespace

WindowLanguage LanguageFor(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        const std::vector<std::string> subtags = Subtags(name);
        for (size_t i = 0; i < std::size(kTranslations); ++i) {
            if (subtags[0] == kTranslations[i].name && !(subtags[0] == "zh" && Traditional(subtags))) {
                return static_cast<WindowLanguage>(i);
            }
        }
    }
    return WindowLanguage::English;
}

void SpeakLanguage(WindowLanguage language)
{
    spoken = language < WindowLanguage::Count ? language : WindowLanguage::English;
}

WindowLanguage SpokenLanguage()
{
    return spoken;
}

const char* Template(WindowText id, WindowLanguage language)
{
    return kTranslations[static_cast<size_t>(language)].words[static_cast<size_t>(id)].text;
}

const char* Template(WindowText id)
{
    return Template(id, spoken);
}

std::string Say(WindowText id, std::initializer_list<std::string> arguments)
{
    return SayIn(spoken, id, arguments);
}

std::string SayIn(WindowLanguage language, WindowText id, std::initializer_list<std::string> arguments)
{
    const std::vector<std::string> values(arguments);
    std::string text;
    for (const char* at = Template(id, language); *at; ++at) {
        if (at[0] == '%' && at[1] == '%') {
            text += *at++;
            continue;
        }
        const size_t index = at[0] == '%' && at[1] >= '1' && at[1] <= '9' ? static_cast<size_t>(at[1] - '1') : 9;
        if (index < values.size()) {
            text += values[index];
            ++at;
        } else {
            text += *at;
        }
    }
    return text;
}
