// The window's texts in one language: one entry per WindowText, in the
// order of the enum, the id written beside its text so that a translator
// sees what each one is. A table without every id, or out of order, fails
// to build (see CompleteTable).
//
// For translators: English.cpp is the source. Keep each placeholder %1 to %9
// of its entry (a language may put them in any order); keep "\r\n" where the
// English breaks a line. A button's "&" marks its access key, which must
// differ from the other buttons' of the window (Japanese and Chinese write a
// Latin letter in parentheses after the word: "更新(&U)"). Program, file and
// command names (quorvel-updater, pnputil, .inf, .s19) stay as they are.
#pragma once

#include <cstddef>

#include "programs/quorvel-updater/WindowWords.h"

struct WordEntry {
    WindowText id;
    const char* text;
};

constexpr size_t kWordCount = static_cast<size_t>(WindowText::Count);

constexpr bool CompleteTable(const WordEntry (&table)[kWordCount])
{
    for (size_t i = 0; i < kWordCount; ++i) {
        if (static_cast<size_t>(table[i].id) != i || table[i].text == nullptr || table[i].text[0] == '\0') {
            return false;
        }
    }
    return true;
}

extern const WordEntry kEnglishWords[kWordCount];
extern const WordEntry kGermanWords[kWordCount];
extern const WordEntry kFrenchWords[kWordCount];
extern const WordEntry kSpanishWords[kWordCount];
extern const WordEntry kJapaneseWords[kWordCount];
extern const WordEntry kChineseSimplifiedWords[kWordCount];
