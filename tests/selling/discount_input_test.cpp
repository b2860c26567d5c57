/*
 * Checks both directions between a discount and the text a user edits. Reading turns text, a mode
 * and a currency into either a discount or that mode's error message, and drafting turns a
 * discount in force back into a mode and its text. The last test feeds drafted text through the
 * reader, so the two must agree on format. A discount holds a percentage or a money amount with
 * the other at zero, and both at zero means no discount.
 */
#include "selling/discount_input.h"

#include <gtest/gtest.h>

#include <optional>

using namespace calvera;

namespace {

const Currency kDollars{QStringLiteral("USD"), QStringLiteral("$"), 2, false};
// A currency without decimals, where one unit of Money is one yen and typed fractions must be
// rounded.
const Currency kYen{QStringLiteral("JPY"), QStringLiteral("¥"), 0, false};

Discount percentOff(double p) { return Discount{p, 0}; }
Discount amountOff(Money a) { return Discount{0, a}; }

// One text read in one mode. The mode matters as much as the text: 100 is the upper limit as a
// percentage, yet an ordinary amount.
struct ReadCase {
    const char* text;
    DiscountMode mode;
    Currency currency;
    std::optional<Discount> expected;  // nothing: refused with the mode's message
};

// Zero in either mode must read as an empty discount and not as an error. That includes -0, and
// 0.004 dollars, which rounds to 0 cents. In yen 2.5 rounds up to 3, while 1234.5 dollars becomes
// 123450 cents.
TEST(DiscountInputTest, ReadsPercentAndAmountWithinTheirLimits) {
    const ReadCase cases[] = {
        // Percent: a decimal number with a point, 0 to 100 inclusive.
        {"12.5", DiscountMode::Percent, kDollars, percentOff(12.5)},
        {"  10 ", DiscountMode::Percent, kDollars, percentOff(10)},
        {"100", DiscountMode::Percent, kDollars, percentOff(100)},
        {"0", DiscountMode::Percent, kDollars, Discount{}},
        {"-0", DiscountMode::Percent, kDollars, Discount{}},
        {"0.0", DiscountMode::Percent, kDollars, Discount{}},
        {"100.0001", DiscountMode::Percent, kDollars, std::nullopt},
        {"101", DiscountMode::Percent, kDollars, std::nullopt},
        {"-1", DiscountMode::Percent, kDollars, std::nullopt},
        {"", DiscountMode::Percent, kDollars, std::nullopt},
        {"   ", DiscountMode::Percent, kDollars, std::nullopt},
        {"ten", DiscountMode::Percent, kDollars, std::nullopt},
        {"12,5", DiscountMode::Percent, kDollars, std::nullopt},
        {"5%", DiscountMode::Percent, kDollars, std::nullopt},
        {"nan", DiscountMode::Percent, kDollars, std::nullopt},
        {"inf", DiscountMode::Percent, kDollars, std::nullopt},
        {"1e400", DiscountMode::Percent, kDollars, std::nullopt},
        // Amount: parseMoney in the currency, 0 or more, never capped here.
        {"5.00", DiscountMode::Amount, kDollars, amountOff(500)},
        {"$1,234.5", DiscountMode::Amount, kDollars, amountOff(123450)},
        {"999999", DiscountMode::Amount, kDollars, amountOff(99999900)},
        {"2.5", DiscountMode::Amount, kYen, amountOff(3)},
        {"0", DiscountMode::Amount, kDollars, Discount{}},
        {"0.004", DiscountMode::Amount, kDollars, Discount{}},
        {"-1", DiscountMode::Amount, kDollars, std::nullopt},
        {"-0.01", DiscountMode::Amount, kDollars, std::nullopt},
        {"", DiscountMode::Amount, kDollars, std::nullopt},
        {"abc", DiscountMode::Amount, kDollars, std::nullopt},
        {"1000000000000.5", DiscountMode::Amount, kDollars, std::nullopt},
    };
    for (const ReadCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const DiscountReading r = readDiscountInput(text, c.mode, c.currency);
        const bool percent = c.mode == DiscountMode::Percent;
        // Names the mode and the text in a failure, since texts such as "0" and "-1" occur in both
        // modes.
        SCOPED_TRACE(std::string(percent ? "percent " : "amount ") + c.text);
        if (c.expected) {
            // Must stop the test on failure, because the next line dereferences the discount.
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(*r.discount, *c.expected);
            // Never both a percent and an amount.
            EXPECT_TRUE(r.discount->percent == 0 || r.discount->amount == 0);
            EXPECT_TRUE(r.error.isEmpty());
        } else {
            EXPECT_FALSE(r.ok());
            // The message follows the mode and not the cause: empty, unreadable and out-of-range
            // text share one message per mode.
            EXPECT_EQ(r.error, QString::fromLatin1(percent ? kEnterPercentage : kEnterAmount));
        }
    }
}

// No discount opens as a percentage with an empty field, not as 0. Percentages drop trailing zeros
// and keep at most three decimals in these rows, so 33.33333 shows as 33.333, while amounts keep
// the decimals of their currency.
TEST(DiscountInputTest, DraftShowsTheDiscountInForce) {
    struct Case {
        Discount discount;
        Currency currency;
        DiscountMode mode;
        const char* text;
    } const cases[] = {
        {Discount{}, kDollars, DiscountMode::Percent, ""},
        {percentOff(10), kDollars, DiscountMode::Percent, "10"},
        {percentOff(12.5), kDollars, DiscountMode::Percent, "12.5"},
        {percentOff(33.33333), kDollars, DiscountMode::Percent, "33.333"},
        {amountOff(500), kDollars, DiscountMode::Amount, "5.00"},
        {amountOff(123456), kDollars, DiscountMode::Amount, "1234.56"},  // no grouping, no symbol
        {amountOff(7), kYen, DiscountMode::Amount, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DiscountDraft d = discountDraft(c.discount, c.currency);
        EXPECT_EQ(d.mode, c.mode);
        EXPECT_EQ(d.text, QString::fromUtf8(c.text));
    }
}

// Holds for values the draft text can express in full. A percentage such as 33.33333 would come
// back as 33.333, so it has no place in this list.
TEST(DiscountInputTest, DraftReadsBackAsTheSameDiscount) {
    for (const Discount& d : {percentOff(12.5), percentOff(100), amountOff(500), amountOff(1)}) {
        const DiscountDraft draft = discountDraft(d, kDollars);
        const DiscountReading r = readDiscountInput(draft.text, draft.mode, kDollars);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r.discount, d);
    }
}

}  // namespace
