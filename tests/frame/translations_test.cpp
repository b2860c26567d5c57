/*
 * Checks text translation and the choice of a language: filling placeholders, looking texts up in
 * a language's table, matching language codes, and turning a device's preferred locale tags into a
 * supported code. The table source and the current language outlive a single call, so the fixture
 * points the source at the test tables and puts it back after each test. Tests switch with
 * setLanguage and then observe the result through translate and currentLanguageCode. The device
 * language cases only pass values in and set neither, so they run without the fixture.
 */
#include "frame/translations.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace calvera {
namespace {

// Tables under tests/fixtures/l10n: de is a good table with members of every kind, fr is cut off,
// es is a list, ko is not UTF-8, ja is missing, and en exists only to show it is never read.
class TranslationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousSource_ = translationSource();
        setTranslationSource(QStringLiteral(CALVERA_FIXTURES "/l10n/"));
        setLanguage(QStringLiteral("en"));
    }
    // Leaves English as the language while the fixture tables are still the source, so a test that
    // ended in German does not hand its table on to the next one.
    void TearDown() override {
        setLanguage(QStringLiteral("en"));
        setTranslationSource(previousSource_);
    }

private:
    QString previousSource_;
};

struct PlaceholderCase {
    const char* text;
    // The order counts: each argument is filled over the result of the one before it.
    TextArgs args;
    const char* expected;
};

TEST_F(TranslationsTest, FillsPlaceholdersInArgumentOrder) {
    // In the first case {a} gives "{b} and {b}", then {b} gives "x and x". With the arguments
    // swapped, {b} gives "{a} and x" first, and the "{b}" that {a} then brings in stays.
    const PlaceholderCase cases[] = {
        // A value holding a placeholder is filled by a later argument of that name...
        {"{a} and {b}", {{"a", "{b}"}, {"b", "x"}}, "x and x"},
        // ...but not by an earlier one.
        {"{a} and {b}", {{"b", "x"}, {"a", "{b}"}}, "{b} and x"},
        {"At {n} or fewer", {}, "At {n} or fewer"},
        {"{n} of {m}", {{"n", "1"}}, "1 of {m}"},
        {"{n} + {n}", {{"n", "2"}}, "2 + 2"},
        {"No braces", {{"n", "2"}}, "No braces"},
        {"{n}", {{"n", ""}}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(translateWith(QString::fromUtf8(c.text), c.args), QString::fromUtf8(c.expected))
            << c.text;
        // In English no table steps in, so translate must agree with the plain filling.
        EXPECT_EQ(translate(QString::fromUtf8(c.text), c.args), QString::fromUtf8(c.expected));
    }
}

// The lookup key is the text with its braces, "At {n} or fewer"; filling first would search for
// "At 3 or fewer" and miss the entry.
TEST_F(TranslationsTest, LooksUpTheWholeEnglishTextThenFillsTheTranslation) {
    setLanguage(QStringLiteral("de"));
    EXPECT_EQ(translate(QStringLiteral("At {n} or fewer"), {{"n", "3"}}), QStringLiteral("Bei 3 oder weniger"));
    EXPECT_EQ(translate(QStringLiteral("At {n} or fewer")), QStringLiteral("Bei {n} oder weniger"));
    // The translation may order the placeholders differently.
    EXPECT_EQ(translate(QStringLiteral("{a} and {b}"), {{"a", "1"}, {"b", "2"}}), QStringLiteral("2 und 1"));
    // A text outside the table shows in English, placeholders filled.
    EXPECT_EQ(translate(QStringLiteral("At {n} or more"), {{"n", "3"}}), QStringLiteral("At 3 or more"));
}

TEST_F(TranslationsTest, LanguageByCodeMatchesExactlyElseEnglish) {
    QStringList codes;
    for (const auto& language : supportedLanguages()) codes << language.code;
    // Joining the codes pins their order as well as their number.
    EXPECT_EQ(codes.join(u','), QStringLiteral("en,ar,bn,de,es,fr,hi,id,ja,ko,pt,ru,sw,tr,ur,vi,zh"));

    const struct {
        const char* code;
        const char* expectedCode;
        bool rtl;
    } cases[] = {
        {"ar", "ar", true}, {"ur", "ur", true}, {"de", "de", false}, {"zh", "zh", false},
        {"en", "en", false}, {"xx", "en", false}, {"", "en", false}, {"AR", "en", false},
        {"pt-BR", "en", false}, {" de", "en", false},
    };
    // Case, region and surrounding spaces are not forgiven here; reducing a tag such as "pt-BR" is
    // the work of languageFromPreferred.
    for (const auto& c : cases) {
        const Language& language = languageByCode(QString::fromUtf8(c.code));
        EXPECT_EQ(language.code, QString::fromUtf8(c.expectedCode)) << c.code;
        EXPECT_EQ(language.rtl, c.rtl) << c.code;
    }
    EXPECT_EQ(languageByCode(QStringLiteral("ar")).nativeName, QStringLiteral("العربية"));
}

TEST_F(TranslationsTest, KeepsOnlyNonEmptyTextMembersWithTheirLastValue) {
    setLanguage(QStringLiteral("de"));
    EXPECT_EQ(currentLanguageCode(), QStringLiteral("de"));
    EXPECT_EQ(translate(QStringLiteral("Sell")), QStringLiteral("Verkaufen"));
    // A member left out of the table comes back as its own key, so the key doubles as the expected
    // text.
    for (const char* skipped : {"Empty", "Number", "List", "Object", "Null", "Flag", "Emptied later"})
        EXPECT_EQ(translate(QString::fromUtf8(skipped)), QString::fromUtf8(skipped)) << skipped;
    EXPECT_EQ(translate(QStringLiteral("Twice")), QStringLiteral("zweite"));
}

TEST_F(TranslationsTest, AnUnreadableTableGivesEnglishTextsButKeepsTheCode) {
    for (const char* code : {"fr", "es", "ko", "ja"}) {
        // German is loaded anew before each bad table, so a table left over from the previous
        // language would show up as "Verkaufen" below.
        setLanguage(QStringLiteral("de"));
        ASSERT_EQ(translate(QStringLiteral("Sell")), QStringLiteral("Verkaufen"));
        setLanguage(QString::fromUtf8(code));
        EXPECT_EQ(currentLanguageCode(), QString::fromUtf8(code));
        EXPECT_EQ(translate(QStringLiteral("Sell")), QStringLiteral("Sell")) << code;
    }
}

TEST_F(TranslationsTest, EnglishAndUnknownCodesReadNoTable) {
    for (const char* code : {"en", "xx", ""}) {
        setLanguage(QStringLiteral("de"));
        setLanguage(QString::fromUtf8(code));
        EXPECT_EQ(currentLanguageCode(), QStringLiteral("en")) << code;
        // The fixture folder holds an en table; it must not be read.
        EXPECT_EQ(translate(QStringLiteral("Sell")), QStringLiteral("Sell")) << code;
    }
}

TEST(DeviceLanguageTest, FirstSupportedPreferredLanguageInCanonicalForm) {
    const struct {
        QStringList preferred;
        const char* expected;
    } cases[] = {
        {{"in"}, "id"},
        {{"in-ID"}, "id"},
        {{"in_ID.UTF-8"}, "id"},
        {{"id-ID"}, "id"},
        {{"iw-IL", "de-DE"}, "de"},    // Hebrew is not one of the 17: the next one counts
        {{"mo", "ji", "jw"}, "en"},    // Romanian, Yiddish, Javanese: none of the 17
        {{"xx", "pt-BR", "fr"}, "pt"},
        {{"zh-Hant-TW"}, "zh"},
        {{"EN_us"}, "en"},
        {{"sr-Latn-RS", "ur-PK", "ar"}, "ur"},
        {{"C"}, "en"},
        {{""}, "en"},
        {{}, "en"},
    };
    // The list is walked in order and each tag cut to its language: "xx" is passed over, "pt-BR"
    // gives "pt", and "fr" is not reached.
    for (const auto& c : cases)
        EXPECT_EQ(languageFromPreferred(c.preferred), QString::fromUtf8(c.expected))
            << c.preferred.join(u',').toStdString();

    const struct {
        const char* tag;
        const char* subtag;
    } subtags[] = {{"in", "id"}, {"iw-IL", "he"}, {"mo-MD", "ro"}, {"ji", "yi"}, {"JW", "jv"},
                   {"de-CH", "de"}, {"ind", "ind"}};
    // Old codes are replaced whether or not the result is supported, and only as a whole subtag:
    // "JW" gives "jv", but "ind" stays although it begins with "in".
    for (const auto& s : subtags)
        EXPECT_EQ(canonicalLanguageSubtag(QString::fromUtf8(s.tag)), QString::fromUtf8(s.subtag)) << s.tag;

    // The answer depends on the machine, so only its being supported is checked: an unsupported
    // code would come back from languageByCode as "en" and differ.
    const QString device = deviceLanguage();
    EXPECT_EQ(languageByCode(device).code, device);
}

}  // namespace
}  // namespace calvera
