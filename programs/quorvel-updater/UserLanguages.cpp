#include "programs/quorvel-updater/UserLanguages.h"

#include <windows.h>

#include "programs/core/WideText.h"

namespace {

// A list of names, each ended by a zero, and one more zero at the end.
std::vector<std::string> Names(const std::wstring& list)
{
    std::vector<std::string> names;
    for (size_t at = 0; at < list.size() && list[at] != L'\0';) {
        const size_t end = list.find(L'\0', at);
        names.push_back(Utf8FromWide(list.substr(at, end - at)));
        at = end == std::wstring::npos ? list.size() : end + 1;
    }
    return names;
}

}  // namespace

std::vector<std::string> UserUiLanguages()
{
    // The thread's own languages, if whoever started it set some, then the
    // user's: Windows' display language and the ones the user added after it.
    constexpr DWORD kFlags = MUI_LANGUAGE_NAME | MUI_MERGE_USER_FALLBACK;
    ULONG count = 0;
    ULONG size = 0;
    if (GetThreadPreferredUILanguages(kFlags, &count, nullptr, &size) && size > 0) {
        std::wstring list(size, L'\0');
        if (GetThreadPreferredUILanguages(kFlags, &count, list.data(), &size)) {
            if (std::vector<std::string> names = Names(list); !names.empty()) {
                return names;
            }
        }
    }
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) > 0) {
        return {Utf8FromWide(name)};
    }
    return {};
}
