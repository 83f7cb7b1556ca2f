// The window's words as the catalogues give them: a language's plural rule
// chooses the form for the number, what a catalogue lacks is said in
// English, numbers come in the language's signs, and the wordings fluent
// readers asked for are the ones the window says.
#include <gtest/gtest.h>

#include <string>

#include "programs/quorvel-updater/Texts.h"
#include "programs/quorvel-updater/words/WordTable.h"

extern const WordCatalogue kRussianFixtureCatalogue;

namespace {

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// One, few and many, as the catalogue's own rule says: 1, 21, 101 take the
// first; 2-4, 22-24 the second; 0, 5-20, 25-30, 111-114 the third.
TEST(WindowCatalogues, APluralRuleOfThreeFormsChoosesTheFormForTheNumber)
{
    const struct {
        unsigned long long n;
        const char* ending;
    } cases[] = {
        {1, " байт."},    {21, " байт."},    {101, " байт."},   {2, " байта."},    {4, " байта."},
        {22, " байта."},  {1024, " байта."}, {0, " байтов."},   {5, " байтов."},   {11, " байтов."},
        {12, " байтов."}, {14, " байтов."},  {25, " байтов."},  {111, " байтов."}, {3072, " байта."},
        {3075, " байтов."},
    };
    EXPECT_EQ(kRussianFixtureCatalogue.forms, 3u);
    for (const auto& c : cases) {
        const std::string text = TemplateIn(kRussianFixtureCatalogue, WindowText::ChunkFailed, c.n);
        EXPECT_TRUE(text.ends_with(c.ending)) << c.n << ": " << text;
    }
}

// Untranslated, marked fuzzy (left for later) or absent: the English text,
// in the English form for the number.
TEST(WindowCatalogues, WhatACatalogueDoesNotTranslateIsSaidInEnglish)
{
    EXPECT_STREQ(TemplateIn(kRussianFixtureCatalogue, WindowText::MouseLabel, 1), "Мышь:");
    EXPECT_STREQ(TemplateIn(kRussianFixtureCatalogue, WindowText::AckEmpty, 1), "The acknowledgement came empty.");
    EXPECT_STREQ(TemplateIn(kRussianFixtureCatalogue, WindowText::RetryButton, 1), "&Retry");
    EXPECT_STREQ(TemplateIn(kRussianFixtureCatalogue, WindowText::Bytes, 1), "%1 of %2 byte, chunk %3 of %4");
    EXPECT_STREQ(TemplateIn(kRussianFixtureCatalogue, WindowText::Bytes, 5), "%1 of %2 bytes, chunk %3 of %4");
}

TEST(WindowCatalogues, NumbersInTheLanguagesOwnSigns)
{
    const struct {
        WindowLanguage language;
        const char* bytes;
        const char* large;
        const char* seconds;
        const char* progress;  // with 9216, grouped from four digits on but in Spanish
    } cases[] = {
        {WindowLanguage::English, "260,580", "1,048,576", "1.5", "9,216 of 260,580 bytes, chunk 3 of 85"},
        {WindowLanguage::German, "260.580", "1.048.576", "1,5", "9.216 von 260.580 Bytes, Block 3 von 85"},
        {WindowLanguage::French, "260\u00a0580", "1\u00a0048\u00a0576", "1,5", "9\u00a0216 octets sur 260\u00a0580, bloc 3 sur 85"},
        {WindowLanguage::Spanish, "260.580", "1.048.576", "1,5", "9216 de 260.580 bytes, bloque 3 de 85"},
        {WindowLanguage::Japanese, "260,580", "1,048,576", "1.5", "9,216/260,580 バイト、ブロック 3/85"},
        {WindowLanguage::ChineseSimplified, "260,580", "1,048,576", "1.5", "9,216 / 260,580 字节，第 3 / 85 个数据块"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(LanguageCode(c.language));
        EXPECT_EQ(NumberIn(c.language, 260580), c.bytes);
        EXPECT_EQ(NumberIn(c.language, 1048576), c.large);
        EXPECT_EQ(NumberIn(c.language, 999), "999");
        EXPECT_EQ(NumberIn(c.language, 0), "0");
        EXPECT_EQ(DecimalIn(c.language, 1.5, 1), c.seconds);
        EXPECT_EQ(DecimalIn(c.language, 2.0, 0), "2");
        SpeakLanguage(c.language);
        EXPECT_EQ(ProgressText(9216, 260580, 3, 85), c.progress);
    }
    SpeakLanguage(WindowLanguage::English);
}

// The window passes the number the noun agrees with: one byte, many bytes.
TEST(WindowCatalogues, TheWindowsSentencesTakeThePluralOfTheirNumber)
{
    StepFailure failure;
    failure.step = UpdateStep::WriteChunk;
    failure.chunk = 3;
    failure.problem = Problem::ChunkFailed;
    const struct {
        WindowLanguage language;
        size_t asked;
        const char* said;
    } cases[] = {
        {WindowLanguage::English, 1, "The chunk of 1 byte could not be written."},
        {WindowLanguage::English, 3072, "The chunk of 3,072 bytes could not be written."},
        {WindowLanguage::German, 1, "Der Block mit 1 Byte konnte nicht geschrieben werden."},
        {WindowLanguage::German, 3072, "Der Block mit 3.072 Bytes konnte nicht geschrieben werden."},
        {WindowLanguage::French, 1, "Le bloc de 1\u00a0octet n'a pas pu être écrit."},
        {WindowLanguage::Spanish, 1, "No se pudo escribir el bloque de 1 byte."},
    };
    for (const auto& c : cases) {
        failure.asked = c.asked;
        FinishedUpdate finished;
        finished.report = ReportFlash(FlashRequest{}, LoadedImage{},
                                      UpdateResult{.outcome = UpdateOutcome::Failed, .failure = failure});
        SpeakLanguage(c.language);
        EXPECT_TRUE(Has(DetailsText(finished), c.said)) << DetailsText(finished);
    }
    SpeakLanguage(WindowLanguage::English);
}

// The words that read wrong or stiff before, as the window now says them,
// and what no text of the language says any longer.
TEST(WindowCatalogues, TheWordingsFluentReadersAskedFor)
{
    using enum WindowText;
    const struct {
        WindowLanguage language;
        WindowText id;
        const char* said;
    } cases[] = {
        {WindowLanguage::German, StopQuestion, "Das Update vor dem nächsten Block abbrechen?"},
        {WindowLanguage::German, StopQuestion, "Der gerade gesendete Block wird noch vollständig übertragen."},
        {WindowLanguage::German, EndStopped, "Das Update wurde abgebrochen."},
        {WindowLanguage::German, WriteInitFailed, "(%1 von %2 Bytes gesendet)"},
        {WindowLanguage::German, UpdateCommandFailed, "(%1 von %2 Bytes gesendet)"},
        {WindowLanguage::German, AckShort, "Die Bestätigung enthielt nur %1 von %2 Bytes."},
        {WindowLanguage::German, VerdictAvailable, "dieser Updater enthält Version %2"},
        {WindowLanguage::French, MouseReady, "Version du micrologiciel\u00a0: %1."},
        {WindowLanguage::French, MouseNotWriteable, "Version du micrologiciel\u00a0: %1."},
        {WindowLanguage::French, VerdictAvailable, "la souris utilise la version %1"},
        {WindowLanguage::French, ConfirmReinstall, "qu'elle ait accepté l'image"},
        {WindowLanguage::French, Unverified, "rien ne prouve qu'elle ait accepté l'image"},
        {WindowLanguage::French, WriteInitFailed, "(%1 octets envoyés sur %2)"},
        {WindowLanguage::French, AckShort, "L'accusé de réception ne contenait que %1 octets sur %2."},
        {WindowLanguage::French, Damaged, "pendant le transfert"},
        {WindowLanguage::Spanish, WriteInitFailed, "(se enviaron %1 de %2 bytes)"},
        {WindowLanguage::Spanish, AckShort, "La confirmación solo contenía %1 de %2 bytes."},
        {WindowLanguage::Spanish, Damaged, "durante la transferencia"},
        {WindowLanguage::Spanish, NoMouse, "lo detectará automáticamente"},
        {WindowLanguage::Spanish, PlugInAndRestart, "lo detectará de nuevo"},
        {WindowLanguage::Japanese, StopQuestion, "更新を中止しますか？"},
        {WindowLanguage::Japanese, EndStopped, "更新を中止しました。"},
        {WindowLanguage::Japanese, VerdictAvailable,
         "更新があります。マウスのバージョンは %1、このアップデーターのバージョンは %2 です。"},
        {WindowLanguage::ChineseSimplified, StopQuestion, "要在下一个数据块之前停止更新吗？"},
        {WindowLanguage::ChineseSimplified, EmbeddedButton, "使用内置镜像(&E)"},
        {WindowLanguage::ChineseSimplified, FailedAt, "更新在第 %1 步（共 %2 步）失败：%3。"},
        {WindowLanguage::ChineseSimplified, AckShort, "确认仅包含 %2 字节中的 %1 字节。"},
    };
    for (const auto& c : cases) {
        const std::string text = Forms(c.id, c.language).back();
        EXPECT_TRUE(Has(text, c.said)) << LanguageCode(c.language) << ": " << text << "\nlacks: " << c.said;
    }
    const struct {
        WindowLanguage language;
        const char* never;
    } gone[] = {
        {WindowLanguage::German, "anhalten"}, {WindowLanguage::German, "angehalten"},
        {WindowLanguage::German, "Angehalten"}, {WindowLanguage::German, "bringt"},
        {WindowLanguage::German, "gingen hinaus"}, {WindowLanguage::French, "exécut"},
        {WindowLanguage::French, "pris l'image"}, {WindowLanguage::French, "sont partis"},
        {WindowLanguage::Spanish, "salieron"}, {WindowLanguage::Spanish, "lo vuelve a encontrar"},
        {WindowLanguage::Japanese, "停止"}, {WindowLanguage::ChineseSimplified, "自带"},
        {WindowLanguage::ChineseSimplified, "下一块"},
    };
    for (const auto& g : gone) {
        for (int i = 0; i < static_cast<int>(WindowText::Count); ++i) {
            for (const std::string text : Forms(static_cast<WindowText>(i), g.language)) {
                EXPECT_FALSE(Has(text, g.never)) << LanguageCode(g.language) << ": " << text;
            }
        }
    }
}

}  // namespace
