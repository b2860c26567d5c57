// The quick cash amounts and the payment dialog's state: what is due, the change, the amount
// text, and what Add and Complete sale accept.

#include "selling/checkout.h"
#include "support/print_to.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace calvera {
namespace {

// Money counts the smallest unit of its currency, so these three cover different decimal places:
// 3740 is 37.40 in dollars, 1234 is 1234 in yen and 12345 is 12.345 in dinar.
const Currency kDollars{QStringLiteral("USD"), QStringLiteral("$"), 2, false};
const Currency kYen{QStringLiteral("JPY"), QStringLiteral("¥"), 0, false};
const Currency kDinar{QStringLiteral("KWD"), QStringLiteral("KD"), 3, false};

// One row of the quick cash table. The expected amounts are compared in order, and an empty list
// means there is nothing to offer.
struct QuickCase {
    const char* what;
    Money due;
    Currency currency;
    std::vector<Money> expected;
};

// The rows expect the amount due first, then that amount rounded up to multiples of 5, 10, 20, 50
// and 100 whole currency units, ascending, without repeats and cut off after four entries. For
// 37.40, the steps 5, 10 and 20 each give 40.00, which is listed once, followed by 50.00 and
// 100.00. For 25.00, the step of 5 gives the amount itself and 100.00 falls off the end.
TEST(QuickCashAmounts, RoundUpToFiveTenTwentyFiftyAndHundredWithoutRepeats) {
    // The row for 49.99 shows that comparing neighbours is not enough to drop repeats: the steps
    // give 50, 50, 60, 50 and 100 in that order, so the 50 that comes after the 60 must also go.
    // In yen the step of 5 is 5 units, while in dinar it is 5000.
    const QuickCase cases[] = {
        {"37.40", 3740, kDollars, {3740, 4000, 5000, 10000}},
        {"exactly 40.00: nothing repeated", 4000, kDollars, {4000, 5000, 10000}},
        {"25.00", 2500, kDollars, {2500, 3000, 4000, 5000}},
        {"0.30", 30, kDollars, {30, 500, 1000, 2000}},
        {"one cent", 1, kDollars, {1, 500, 1000, 2000}},
        {"19.99 just under 20", 1999, kDollars, {1999, 2000, 5000, 10000}},
        {"49.99 just under 50", 4999, kDollars, {4999, 5000, 6000, 10000}},
        {"99.99 just under 100", 9999, kDollars, {9999, 10000}},
        {"100.01 just over 100", 10001, kDollars, {10001, 10500, 11000, 12000}},
        {"no decimals", 1234, kYen, {1234, 1235, 1240, 1250}},
        {"no decimals, just under 100", 99, kYen, {99, 100}},
        {"no decimals, round 100", 100, kYen, {100}},
        {"three decimals", 12345, kDinar, {12345, 15000, 20000, 50000}},
        {"three decimals, one fils", 1, kDinar, {1, 5000, 10000, 20000}},
        {"three decimals, just under 5", 4999, kDinar, {4999, 5000, 10000, 20000}},
        {"nothing due", 0, kDollars, {}},
        {"overpaid", -260, kDollars, {}},
    };
    for (const QuickCase& c : cases) {
        EXPECT_EQ(quickCashAmounts(c.due, c.currency), c.expected) << c.what;
    }
}

TEST(QuickCashAmounts, AmountDueAtTheEndOfTheMoneyRangeHasNoRoundAmountAbove) {
    // This close to the largest Money value, rounding up to the next 5.00 would run past the end
    // of the type. The expected list holds just the amount due, with no wrapped-around sum behind
    // it.
    const Money huge = std::numeric_limits<Money>::max() - 100;
    EXPECT_EQ(quickCashAmounts(huge, kDollars), std::vector<Money>{huge});
}

// One step of a cashier at the payment dialog, and what the dialog shows after it.
enum class Op { Open, Choose, Type, Add, Remove, Quick };

// The rows fill these fields by position and leave the trailing ones at their defaults, so a new
// field belongs at the end: one put in the middle would shift the values of every row.
struct Step {
    Op op;
    // Rows name a method on other steps too, but there it is for the reader: the loop passes it on
    // for Choose alone.
    PayMethod method = PayMethod::cash;  // Choose
    const char* text = "";               // Type
    size_t index = 0;                    // Remove; Quick: which quick amount
    // Expected afterwards.
    Money due = 0;
    // What the payments already in the list exceed the total by: 20.00 and 20.00 against 37.40
    // leave -2.60 due and 2.60 change.
    Money change = 0;
    const char* amountText = "";
    // The change the typed text would give if it were added now, so it is separate from the change
    // above. It is expected for cash above the amount due, as 20.00 typed against 17.40 gives 260.
    // An exact or smaller amount, unreadable text and other methods give nothing.
    std::optional<Money> changeToGive;
    // Rows expect 0 when the method is not cash or nothing is due.
    size_t quickCount = 0;
    // Null means the step must go through without an error.
    const char* refused = nullptr;  // the form message of an Add, when refused
};

// A run of steps on one draft, each starting from the state the step before it left. Rows without
// an Open step rely on the draft starting with cash chosen and the total in the amount field.
struct Scenario {
    const char* what;
    Money total;
    Currency currency;
    // Passed to each Add of the scenario; it decides whether a payment on credit is accepted.
    bool hasCustomer;
    std::vector<Step> steps;
    std::vector<Payment> payments;  // the dialog's list at the end
};

// Steps are counted from 0, as in the row's list.
std::string describe(const Scenario& s, size_t i) { return std::string(s.what) + ", step " + std::to_string(i); }

// Adding a payment puts the remaining amount in the field, or empties it when nothing is left to
// pay. Removing one fills in the new amount due. Changing the method keeps the text, as the yen
// row shows, where 2000 stays after the switch from cash to mobile.
TEST(PaymentDraft, DueChangeAndAmountTextFollowPaymentsAddedAndRemoved) {
    using P = PayMethod;
    // In the first row both removals use index 0. The first takes out the card payment, so the
    // 20.00 in cash still counts and 17.40 is due; the second takes out that cash, which has moved
    // up to index 0, and the full 37.40 is due again.
    const Scenario scenarios[] = {
        {"split card and cash, then both removed",
         3740,
         kDollars,
         false,
         {
             {Op::Open, P::cash, "", 0, 3740, 0, "37.40", std::nullopt, 4},
             {Op::Choose, P::card, "", 0, 3740, 0, "37.40", std::nullopt, 0},
             {Op::Type, P::card, "20", 0, 3740, 0, "20", std::nullopt, 0},
             {Op::Add, P::card, "", 0, 1740, 0, "17.40", std::nullopt, 0},
             {Op::Choose, P::cash, "", 0, 1740, 0, "17.40", std::nullopt, 4},
             {Op::Type, P::cash, "20.00", 0, 1740, 0, "20.00", 260, 4},
             {Op::Add, P::cash, "", 0, -260, 260, "", std::nullopt, 0},
             {Op::Remove, P::cash, "", 0, 1740, 0, "17.40", std::nullopt, 4},
             {Op::Remove, P::cash, "", 0, 3740, 0, "37.40", std::nullopt, 4},
         },
         {}},
        {"a quick amount fills the field and adds nothing",
         3740,
         kDollars,
         false,
         {
             {Op::Quick, P::cash, "", 2, 3740, 0, "50.00", 1260, 4},
             {Op::Add, P::cash, "", 0, -1260, 1260, "", std::nullopt, 0},
         },
         {{P::cash, 5000}}},
        {"removing a payment refills an emptied field",
         1000,
         kDollars,
         false,
         {
             {Op::Add, P::cash, "", 0, 0, 0, "", std::nullopt, 0},
             {Op::Remove, P::cash, "", 0, 1000, 0, "10.00", std::nullopt, 4},
         },
         {}},
        {"card beyond the total is taken whole: the change shows the excess",
         3740,
         kDollars,
         false,
         {
             {Op::Choose, P::card, "", 0, 3740, 0, "37.40", std::nullopt, 0},
             {Op::Type, P::card, "50", 0, 3740, 0, "50", std::nullopt, 0},
             {Op::Add, P::card, "", 0, -1260, 1260, "", std::nullopt, 0},
         },
         {{P::card, 5000}}},
        {"Add refuses what is no amount, and leaves everything as it was",
         3740,
         kDollars,
         false,
         {
             {Op::Type, P::cash, "", 0, 3740, 0, "", std::nullopt, 4},
             {Op::Add, P::cash, "", 0, 3740, 0, "", std::nullopt, 4, "Enter an amount."},
             {Op::Type, P::cash, "0", 0, 3740, 0, "0", std::nullopt, 4},
             {Op::Add, P::cash, "", 0, 3740, 0, "0", std::nullopt, 4, "Enter an amount."},
             {Op::Type, P::cash, "-5", 0, 3740, 0, "-5", std::nullopt, 4},
             {Op::Add, P::cash, "", 0, 3740, 0, "-5", std::nullopt, 4, "Enter an amount."},
             {Op::Type, P::cash, "abc", 0, 3740, 0, "abc", std::nullopt, 4},
             {Op::Add, P::cash, "", 0, 3740, 0, "abc", std::nullopt, 4, "Enter an amount."},
         },
         {}},
        {"customer account needs a customer",
         3740,
         kDollars,
         false,
         {
             {Op::Choose, P::credit, "", 0, 3740, 0, "37.40", std::nullopt, 0},
             {Op::Add, P::credit, "", 0, 3740, 0, "37.40", std::nullopt, 0, "Add a customer to the sale first."},
         },
         {}},
        {"customer account with a customer",
         3740,
         kDollars,
         true,
         {
             {Op::Choose, P::credit, "", 0, 3740, 0, "37.40", std::nullopt, 0},
             {Op::Type, P::credit, "10", 0, 3740, 0, "10", std::nullopt, 0},
             {Op::Add, P::credit, "", 0, 2740, 0, "27.40", std::nullopt, 0},
         },
         {{P::credit, 1000}}},
        {"no decimals",
         1234,
         kYen,
         false,
         {
             {Op::Open, P::cash, "", 0, 1234, 0, "1234", std::nullopt, 4},
             {Op::Type, P::cash, "2000", 0, 1234, 0, "2000", 766, 4},
             {Op::Choose, P::mobile, "", 0, 1234, 0, "2000", std::nullopt, 0},
             {Op::Type, P::mobile, "1000", 0, 1234, 0, "1000", std::nullopt, 0},
             {Op::Add, P::mobile, "", 0, 234, 0, "234", std::nullopt, 0},
         },
         {{P::mobile, 1000}}},
        {"three decimals",
         12345,
         kDinar,
         false,
         {
             {Op::Open, P::cash, "", 0, 12345, 0, "12.345", std::nullopt, 4},
             {Op::Type, P::cash, "12.5", 0, 12345, 0, "12.5", 155, 4},
             {Op::Add, P::cash, "", 0, -155, 155, "", std::nullopt, 0},
         },
         {{P::cash, 12500}}},
        {"a total of 0 has nothing due from the start",
         0,
         kDollars,
         false,
         {
             {Op::Open, P::cash, "", 0, 0, 0, "0.00", std::nullopt, 0},
         },
         {}},
    };

    for (const Scenario& s : scenarios) {
        PaymentDraft draft(s.total, s.currency);
        for (size_t i = 0; i < s.steps.size(); ++i) {
            const Step& step = s.steps[i];
            // A copy taken before the step, so that a refused Add can be shown to have left the
            // list alone.
            const std::vector<Payment> before = draft.payments();
            std::optional<QString> refused;
            switch (step.op) {
            // Open does nothing to the draft: the checks below then see it just as the constructor
            // or the previous step left it.
            case Op::Open: break;
            case Op::Choose: draft.setMethod(step.method); break;
            case Op::Type: draft.setAmountText(QString::fromUtf8(step.text)); break;
            // Index 2 for 37.40 picks 50.00 from 37.40, 40.00, 50.00 and 100.00. The amount lands
            // in the text field, and the payment list stays empty until an Add.
            case Op::Quick: draft.chooseAmount(draft.quickAmounts().at(step.index)); break;
            case Op::Remove: draft.removePayment(step.index); break;
            case Op::Add:
                // The draft refuses by throwing. Keeping the message instead of failing here lets
                // the same checks run after accepted and refused steps.
                try {
                    draft.addPayment(s.hasCustomer);
                } catch (const AppError& e) {
                    refused = e.message();
                }
                break;
            }
            const std::string where = describe(s, i);
            EXPECT_EQ(draft.due(), step.due) << where;
            EXPECT_EQ(draft.change(), step.change) << where;
            // Exactly paid and overpaid both count as nothing due, so 0 and -260 must give false.
            EXPECT_EQ(draft.somethingDue(), step.due >= 1) << where;
            EXPECT_EQ(draft.amountText(), QString::fromUtf8(step.amountText)) << where;
            EXPECT_EQ(draft.changeToGive(), step.changeToGive) << where;
            EXPECT_EQ(draft.quickAmounts().size(), step.quickCount) << where;
            if (step.refused) {
                EXPECT_EQ(refused, QString::fromUtf8(step.refused)) << where;
                EXPECT_EQ(draft.payments(), before) << where;
            } else {
                // An unexpected refusal prints its own message, which says more than the failed
                // check would.
                EXPECT_FALSE(refused) << where << ": " << refused.value_or(QString()).toStdString();
            }
        }
        // Payments are kept at their full amount even beyond the total: 50.00 by card against
        // 37.40 stays 5000 in the list.
        EXPECT_EQ(draft.payments(), s.payments) << s.what;
    }
}

// With one payment in the list, index 1 is just past the end. The text must survive as well,
// because a real removal would overwrite it with the amount due.
TEST(PaymentDraft, RemovingAPaymentThatIsNotThereChangesNothing) {
    PaymentDraft draft(3740, kDollars);
    draft.setAmountText(QStringLiteral("10"));
    draft.addPayment(false);
    // Text that no refill could produce, so any rewrite of the field shows. It has to be set after
    // addPayment, which changes the field itself.
    draft.setAmountText(QStringLiteral("typed"));
    draft.removePayment(1);
    EXPECT_EQ(draft.payments(), (std::vector<Payment>{{PayMethod::cash, 1000}}));
    EXPECT_EQ(draft.amountText(), QStringLiteral("typed"));
}

// One press of Complete sale. A row either has expected payments and a null refusal, or a refusal
// and an empty expected list.
struct CompleteCase {
    const char* what;
    Money total;
    // These go through addPayment one by one, so they obey the same rules as payments a cashier
    // adds.
    std::vector<Payment> added;  // payments in the list before the press
    PayMethod method;
    const char* text;
    bool hasCustomer;
    std::vector<Payment> expected;  // handed to the completion, when accepted
    const char* refused;            // else the form message
    // Null when the message takes no amount, in which case the arguments are not checked.
    const char* amountArg;          // and its {amount}
};

// Completing hands over the list plus the typed amount as one more payment, provided the two cover
// the total. When the list alone covers it, the text is ignored, even if it is not an amount.
TEST(PaymentDraft, CompleteSaleHandsOverTheListAndTheTypedAmountOrRefuses) {
    using P = PayMethod;
    // Text that Add would refuse with its own message counts as 0 here and ends up in the
    // shortfall: with 10.00 paid by card and an empty field, 37.40 is short by 27.40. Typing 30.00
    // with an empty list leaves 7.40.
    const CompleteCase cases[] = {
        {"cash over the amount due is handed whole", 3740, {}, P::cash, "50.00", false, {{P::cash, 5000}}, nullptr,
         nullptr},
        {"exact card", 3740, {}, P::card, "37.40", false, {{P::card, 3740}}, nullptr, nullptr},
        {"the list first, then the typed amount",
         3740,
         {{P::card, 2000}},
         P::cash,
         "20",
         false,
         {{P::card, 2000}, {P::cash, 2000}},
         nullptr,
         nullptr},
        {"nothing due: the amount text is not read",
         3740,
         {{P::card, 2000}, {P::cash, 2000}},
         P::cash,
         "not an amount",
         false,
         {{P::card, 2000}, {P::cash, 2000}},
         nullptr,
         nullptr},
        {"a total of 0 hands over no payments", 0, {}, P::cash, "0.00", false, {}, nullptr, nullptr},
        {"short by what is missing", 3740, {}, P::cash, "30.00", false, {}, "Payment is short by {amount}.", "$7.40"},
        {"one cent short", 3740, {}, P::cash, "37.39", false, {}, "Payment is short by {amount}.", "$0.01"},
        {"an empty field is short by the whole amount due",
         3740,
         {{P::card, 1000}},
         P::cash,
         "",
         false,
         {},
         "Payment is short by {amount}.",
         "$27.40"},
        {"text that is no amount counts as none", 3740, {}, P::cash, "lots", false, {}, "Payment is short by {amount}.",
         "$37.40"},
        {"customer account without a customer", 3740, {}, P::credit, "37.40", false, {},
         "Add a customer to the sale first.", nullptr},
        {"customer account with a customer", 3740, {}, P::credit, "37.40", true, {{P::credit, 3740}}, nullptr,
         nullptr},
    };
    for (const CompleteCase& c : cases) {
        PaymentDraft draft(c.total, kDollars);
        for (const Payment& p : c.added) {
            draft.setMethod(p.method);
            draft.setAmountText(formatMoneyPlain(p.amount, kDollars));
            // Passing true keeps the missing-customer rule out of the setup; the row's own flag is
            // used for the press being tested.
            draft.addPayment(true);
        }
        // Method and text are set after the list is built, since each addPayment replaces the text
        // with what is still due.
        draft.setMethod(c.method);
        draft.setAmountText(QString::fromUtf8(c.text));
        const std::vector<Payment> listBefore = draft.payments();
        // canComplete must agree with paymentsToComplete, which would otherwise throw on a press
        // that had been offered.
        EXPECT_EQ(draft.canComplete(c.hasCustomer), c.refused == nullptr) << c.what;
        try {
            const std::vector<Payment> handed = draft.paymentsToComplete(c.hasCustomer);
            // Reached when nothing was thrown, so a row that expects a refusal fails here.
            EXPECT_EQ(c.refused, nullptr) << c.what;
            EXPECT_EQ(handed, c.expected) << c.what;
        } catch (const AppError& e) {
            // Stops before the comparisons below, which would build a string from a null pointer.
            ASSERT_NE(c.refused, nullptr) << c.what << ": " << e.text().toStdString();
            EXPECT_EQ(e.message(), QString::fromUtf8(c.refused)) << c.what;
            if (c.amountArg) {
                ASSERT_EQ(e.args().size(), 1u) << c.what;
                // The message keeps its {amount} placeholder; the formatted value travels beside
                // it as the second half of a name and value pair.
                EXPECT_EQ(e.args()[0].second, QString::fromUtf8(c.amountArg)) << c.what;
            }
        }
        // The typed amount is part of what is handed over but must not enter the draft's list, or
        // a second press would count it twice.
        EXPECT_EQ(draft.payments(), listBefore) << c.what;
    }
}

// Submitting completes the sale when the typed amount is at least what is due: 3740 and 5000 pass
// against 3740, and 3739 does not. Empty or unreadable text is not enough either.
TEST(PaymentDraft, SubmittingCompletesOnlyWhenTheTypedAmountCoversWhatIsDue) {
    struct Case {
        const char* text;
        bool completes;
    };
    const Case cases[] = {{"37.40", true}, {"50", true}, {"37.39", false}, {"", false}, {"x", false}};
    for (const Case& c : cases) {
        PaymentDraft draft(3740, kDollars);
        draft.setAmountText(QString::fromUtf8(c.text));
        EXPECT_EQ(draft.submitCompletes(), c.completes) << c.text;
    }
}

}  // namespace
}  // namespace calvera
