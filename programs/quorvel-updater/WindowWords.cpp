#include "programs/quorvel-updater/WindowWords.h"

#include <cctype>
#include <iterator>

#include "programs/quorvel-updater/words/WordTable.h"

namespace {

std::string Filled(const char* pattern, std::initializer_list<std::string> arguments)
{
    const std::vector<std::string> values(arguments);
    std::string text;
    for (const char* at = pattern; *at; ++at) {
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
        for (size_t i = 0; i < std::size(kCatalogues); ++i) {
            if (subtags[0] == Subtags(kCatalogues[i]->code)[0] && !(subtags[0] == "zh" && Traditional(subtags))) {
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

const char* TemplateIn(const WordCatalogue& catalogue, WindowText id, unsigned long long count)
{
    const WordEntry& entry = catalogue.words[static_cast<size_t>(id)];
    if (entry.forms[0] == nullptr) {
        return TemplateIn(kEnglishCatalogue, id, count);
    }
    const unsigned long form = catalogue.plural(count);
    return form < catalogue.forms && entry.forms[form] ? entry.forms[form] : entry.forms[0];
}

const char* Template(WindowText id, WindowLanguage language)
{
    const WordEntry& entry = kCatalogues[static_cast<size_t>(language)]->words[static_cast<size_t>(id)];
    return entry.forms[0] ? entry.forms[0] : kEnglishCatalogue.words[static_cast<size_t>(id)].forms[0];
}

const char* Template(WindowText id)
{
    return Template(id, spoken);
}

std::vector<const char*> Forms(WindowText id, WindowLanguage language)
{
    const WordCatalogue* catalogue = kCatalogues[static_cast<size_t>(language)];
    if (!Translated(id, language)) {
        catalogue = &kEnglishCatalogue;
    }
    const WordEntry& entry = catalogue->words[static_cast<size_t>(id)];
    std::vector<const char*> forms;
    for (size_t form = 0; form < catalogue->forms && entry.forms[form]; ++form) {
        forms.push_back(entry.forms[form]);
    }
    return forms;
}

bool Translated(WindowText id, WindowLanguage language)
{
    return kCatalogues[static_cast<size_t>(language)]->words[static_cast<size_t>(id)].forms[0] != nullptr;
}

const char* LanguageCode(WindowLanguage language)
{
    return kCatalogues[static_cast<size_t>(language)]->code;
}

std::string Say(WindowText id, std::initializer_list<std::string> arguments)
{
    return SayIn(spoken, id, arguments);
}

std::string SayIn(WindowLanguage language, WindowText id, std::initializer_list<std::string> arguments)
{
    return Filled(Template(id, language), arguments);
}

std::string SayCounted(WindowText id, unsigned long long count, std::initializer_list<std::string> arguments)
{
    return SayCountedIn(spoken, id, count, arguments);
}

std::string SayCountedIn(WindowLanguage language, WindowText id, unsigned long long count,
                         std::initializer_list<std::string> arguments)
{
    return Filled(TemplateIn(*kCatalogues[static_cast<size_t>(language)], id, count), arguments);
}
