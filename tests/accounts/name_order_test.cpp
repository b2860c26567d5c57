#include "accounts/name_order.h"
#include "support/print_to.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace calvera {
namespace {

int sign(int v) { return (v > 0) - (v < 0); }

struct NameCase {
    const char* label;
    QString a;
    QString b;
    int expected;  // sign of compareByName(a, b)
};

const NameCase kNameCases[] = {
    {"plain order", u"apple"_s, u"banana"_s, -1},
    {"capitals are compared lower-cased", u"Zed"_s, u"alpha"_s, 1},
    {"names equal apart from case", u"Amal Haddad"_s, u"AMAL HADDAD"_s, 0},
    {"common prefix: shorter first", u"Ann"_s, u"Anna"_s, -1},
    {"common prefix, other way round", u"anna"_s, u"ANN"_s, 1},
    {"empty name first", u""_s, u"a"_s, -1},
    {"two empty names", u""_s, u""_s, 0},
    {"space before letters", u"Ann Lee"_s, u"Anna"_s, -1},
    {"digits before letters", u"4 Seasons"_s, u"Amal"_s, -1},
    // No locale collation: an accented letter sorts by its code unit, after every ASCII letter.
    {"accented letter after z", u"Émile"_s, u"Zoe"_s, 1},
    {"accented capital lower-cased", u"Émile"_s, u"émile"_s, 0},
    // Code units, not code points: U+1F600 is the pair D83D DE00, which is below U+FF41
    // (fullwidth a, the lower case of U+FF21), though the code point is above it.
    {"character above U+FFFF before a high BMP one", u"\U0001F600"_s, u"\uFF21"_s, -1},
    {"high BMP character after one above U+FFFF", u"x\uFFFD"_s, u"x\U0001F600"_s, 1},
    {"character above U+FFFF after a low BMP one", u"\U0001F600"_s, u"\u4E00"_s, 1},
    // Lower-casing also applies beyond the BMP (Deseret capital and small long I).
    {"case of a character above U+FFFF", u"a\U00010400"_s, u"A\U00010428"_s, 0},
};

class CompareByName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CompareByName, GivesTheOrderBothWays) {
    const NameCase& c = GetParam();
    EXPECT_EQ(sign(compareByName(c.a, c.b)), c.expected) << c.label;
    EXPECT_EQ(sign(compareByName(c.b, c.a)), -c.expected) << c.label << " (reversed)";
    EXPECT_EQ(sign(compareNameKeys(nameKey(c.a), nameKey(c.b))), c.expected) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Cases, CompareByName, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             std::string name = info.param.label;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(SortByName, SortsLikeCompareByName) {
    std::vector<QString> names{u"émile"_s, u"Zoe"_s, u"anna"_s, u"\U0001F600"_s, u"Ann"_s,
                               u"\uFF21"_s, u"BORIS"_s, u""_s};
    sortByName(names, [](const QString& n) -> const QString& { return n; });
    const std::vector<QString> expected{u""_s,  u"Ann"_s,          u"anna"_s, u"BORIS"_s,
                                        u"Zoe"_s, u"émile"_s, u"\U0001F600"_s, u"\uFF21"_s};
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace calvera
