/*
 * Checks how a published version is read and compared. versionFromBody is strict and gives a
 * version text or nothing, while isNewerVersion accepts any text and compares numbers, by default
 * with the program's own version.
 */
#include "frame/update_version.h"
#include "support/print_to.h"

#include <gtest/gtest.h>

#include <ostream>

namespace calvera {
namespace {

// Numbers compare by value, so 1.0.10 beats 1.0.2. A missing or unreadable part counts as 0:
// "1.x.3" is 1.0.3 and newer, "1.0.3-beta" is 1.0.0 and not. A "+" separates parts as a dot does,
// so "1+1" compares as 1.1.
TEST(IsNewerVersion, ComparesTheFirstThreeNumbers) {
    const struct {
        const char* v;
        bool newer;
    } cases[] = {
        {"1.0.3", true},       {"1.0.10", true},   {"1.1", true},      {"2", true},
        {"10.0.0", true},      {"01.00.03", true}, {"1.0.3+7", true},  {"1+1", true},
        {"1.x.3", true},       {"1..3", true},     {"1.0.2", false},   {"1.0.1", false},
        {"0.9.9", false},      {"1.0.2+7", false}, {"1.0.2.9", false}, {"1.0", false},
        {"", false},           {"v1.0.3", false},  {"1.x.2", false},   {"+1.0.3", false},
        {"1.0.3-beta", false}, {"1.-1.9", false},  {"1.0.2 ", false},
        {"1.0.99999999999999999999", false},  // out of range reads as 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isNewerVersion(QString::fromLatin1(c.v), QStringLiteral("1.0.2")), c.newer) << c.v;
    }
}

TEST(IsNewerVersion, AgainstTheProgramsOwnVersion) {
    EXPECT_FALSE(isNewerVersion(appVersion()));
    // The added digit makes the last number larger, as 1.0.2 becomes 1.0.29; this needs a version
    // that ends in one of its first three numbers.
    EXPECT_TRUE(isNewerVersion(appVersion() + QStringLiteral("9")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("0")));
}

TEST(VersionFromBody, AcceptsOnlyAShortVersionShapedText) {
    // Five bytes of version and the rest spaces make a body of exactly the limit. One more space
    // is refused, so the size counts before trimming.
    const QByteArray padded = QByteArray("1.0.3") + QByteArray(kMaxVersionFileBytes - 5, ' ');
    const struct {
        QByteArray body;
        const char* version;  // nullptr: nothing
    } cases[] = {
        {"1.0.3", "1.0.3"},
        {"1.0.3\n", "1.0.3"},
        {"\r\n\t 2.10 \r\n", "2.10"},
        {"7", "7"},
        {"1.2.3.4", "1.2.3.4"},
        {padded, "1.0.3"},
        {padded + ' ', nullptr},  // one byte too many, though white space
        {"", nullptr},
        {"   \n", nullptr},
        {"1.2.3.4.5", nullptr},
        {"1.0.3+7", "1.0.3+7"},  // a build number after "+"
        {"2+1", "2+1"},
        {"1.0.3+", nullptr},
        {"1.0.3+7+8", nullptr},
        {"1.0.3+b7", nullptr},
        {"+7", nullptr},
        {"v1.0.3", nullptr},
        {"1.0.", nullptr},
        {".1", nullptr},
        {"1..0", nullptr},
        {"1.0 3", nullptr},
        {"1.0.3\n<b>x</b>", nullptr},
        {"<html>1.0.3</html>", nullptr},
        {"\xd9\xa1.0.3", nullptr},  // a digit of another script
        {QByteArray("1.0.3\0", 6), nullptr},
        {"-1.0.3", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = versionFromBody(c.body);
        if (c.version) {
            // Comparing whole optionals makes a missing version a plain failure instead of a read
            // of an empty optional.
            EXPECT_EQ(got, std::optional<QString>(QString::fromLatin1(c.version))) << c.body.toStdString();
        } else {
            EXPECT_FALSE(got.has_value()) << c.body.toStdString();
        }
    }
}

}  // namespace
}  // namespace calvera
