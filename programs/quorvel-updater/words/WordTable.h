// The window's texts in one language: one entry per WindowText, in the
// order of the enum. English's table is written by hand (English.cpp, the
// source, which fails to build without every id in order: CompleteTable);
// the others are made from their gettext catalogues by the build
// (cmake/CatalogueTables.py). Translators work on the catalogues (po/; the
// README's Translating says how).
#pragma once

#include <cstddef>

#include "programs/quorvel-updater/WindowWords.h"

// The most plural forms a gettext catalogue's language has.
constexpr size_t kMostForms = 6;

struct WordEntry {
    WindowText id;
    // The text in each plural form of the language, or the one form of a text
    // that agrees with no number; all null where not translated yet.
    const char* forms[kMostForms];
};

constexpr size_t kWordCount = static_cast<size_t>(WindowText::Count);

struct WordCatalogue {
    const char* code;
    size_t forms;
    // The form that agrees with n: the catalogue's Plural-Forms rule.
    unsigned long (*plural)(unsigned long long n);
    const WordEntry* words;
};

constexpr bool CompleteTable(const WordEntry (&table)[kWordCount])
{
    for (size_t i = 0; i < kWordCount; ++i) {
        if (static_cast<size_t>(table[i].id) != i || table[i].forms[0] == nullptr || table[i].forms[0][0] == '\0') {
            return false;
        }
    }
    return true;
}

// The order of the ids, whatever is translated.
constexpr bool OrderedTable(const WordEntry (&table)[kWordCount])
{
    for (size_t i = 0; i < kWordCount; ++i) {
        if (static_cast<size_t>(table[i].id) != i) {
            return false;
        }
    }
    return true;
}

extern const WordCatalogue kEnglishCatalogue;
// In the order of WindowLanguage, English first (made by the build).
extern const WordCatalogue* const kCatalogues[static_cast<size_t>(WindowLanguage::Count)];

// The text of `id` for `count` in `catalogue`, English's where it has none.
const char* TemplateIn(const WordCatalogue& catalogue, WindowText id, unsigned long long count);
