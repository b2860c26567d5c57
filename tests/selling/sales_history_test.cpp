// The history's rows (search, day headings, the limit and its note), the refund estimate and the
// refund dialog's state.

#include "selling/sales_history.h"

#include "frame/translations.h"
#include "selling/refund_draft.h"
#include "support/language.h"
#include "support/print_to.h"

#include <gtest/gtest.h>

#include <vector>


namespace calvera {
namespace {

// Decodes literals as UTF-8, so the middle dot in the titles and names such as "ÉMILE Ünal" reach
// the code under test as real characters.
QString q(const char* s) { return QString::fromUtf8(s); }

// Builds a cash sale whose lines cost 100 minor units per piece, so a quantity of 0.5 gives a line
// total of 50. The default is one line of 1.00.
Sale sale(const char* number, LocalTime time, std::vector<std::pair<const char*, double>> lines = {{"Zinnol", 1}},
          const char* customer = "") {
    Sale s;
    s.number = q(number);
    s.time = time;
    s.customerName = q(customer);
    for (auto& [name, qty] : lines) {
        SaleLine l;
        l.name = q(name);
        l.qty = qty;
        l.total = Money(qty * 100);
        s.lines.push_back(l);
    }
    // The lines must be in place first, because the single payment covers the total they add up
    // to.
    s.payments = {{PayMethod::cash, s.total()}};
    return s;
}

std::vector<QString> titles(const std::vector<HistoryRow>& rows) {
    std::vector<QString> out;
    for (const HistoryRow& r : rows) out.push_back(r.title);
    return out;
}

TEST(SalesHistory, NewestFirstUnderDayHeadings) {
    test::LanguageScope english(q("en"));
    AppData data;
    // The sales go in out of time order, and 23:59 and 00:01 lie two minutes apart across
    // midnight, so neither insertion order nor elapsed time can produce the expected headings.
    data.sales.push_back(sale("S-000001", LocalTime::fromParts(2025, 4, 9, 23, 59)));
    data.sales.push_back(sale("S-000003", LocalTime::fromParts(2025, 4, 10, 9, 30), {{"Zinnol", 2}, {"Cortavex", 0.5}}, "Ilse Marrow"));
    data.sales.push_back(sale("S-000002", LocalTime::fromParts(2025, 4, 10, 0, 1)));
    Sale refund = sale("R-000001", LocalTime::fromParts(2025, 4, 10, 11, 0));
    refund.kind = SaleKind::refund;
    // The payments add up to 103 while the line total is 100, so the expected -$1.00 has to come
    // from the lines. Card appears twice here but once in the subtitle, in order of first use.
    refund.payments = {{PayMethod::card, 100}, {PayMethod::cash, 1}, {PayMethod::card, 2}};
    data.sales.push_back(refund);

    const std::vector<HistoryRow> rows = historyRows(data, QString());
    EXPECT_EQ(titles(rows), (std::vector<QString>{q("10 Apr 2025"), q("R-000001"), q("S-000003 · Ilse Marrow"),
                                                  q("S-000002"), q("9 Apr 2025"), q("S-000001")}));
    EXPECT_EQ(rows[1].kind, HistoryRow::Kind::refund);
    EXPECT_EQ(rows[1].amount, q("-$1.00"));
    EXPECT_EQ(rows[1].subtitle, q("11:00 · 1 items · Card, Cash"));
    EXPECT_EQ(rows[2].kind, HistoryRow::Kind::sale);
    // Quantities 2 and 0.5 at 100 each give 200 + 50 = 250, and the same quantities add up to the
    // 2.5 items of the subtitle.
    EXPECT_EQ(rows[2].amount, q("$2.50"));
    EXPECT_EQ(rows[2].subtitle, q("09:30 · 2.5 items · Cash"));
    EXPECT_EQ(rows[2].saleId, data.sales[1].id);
}

TEST(SalesHistory, SearchesNumberCustomerAndLineNames) {
    test::LanguageScope english(q("en"));
    AppData data;
    data.sales.push_back(sale("S-000041", LocalTime::fromParts(2025, 4, 10, 9, 0), {{"Zinnol", 1}}, "Ilse Marrow"));
    data.sales.push_back(sale("S-000042", LocalTime::fromParts(2025, 4, 10, 9, 1), {{"Cortavex Syrup", 1}}));
    data.sales.push_back(sale("S-000043", LocalTime::fromParts(2025, 4, 10, 9, 2), {{"ZINNOL Kids", 1}}, "ÉMILE Ünal"));
    struct Case {
        const char* search;
        std::vector<const char*> numbers;
    };
    // The search is trimmed and ignores case, accented letters included, and may match inside a
    // number ("042"). The last case finds nothing although S-000041 holds both words, one in the
    // customer and one in a line: the text is looked for as one piece.
    const std::vector<Case> cases = {
        {"", {"S-000043", "S-000042", "S-000041"}},
        {"  s-00004 ", {"S-000043", "S-000042", "S-000041"}},
        {"émile ü", {"S-000043"}},
        {"ÜNAL", {"S-000043"}},
        {"zinnol", {"S-000043", "S-000041"}},
        {"042", {"S-000042"}},
        {"ILSE", {"S-000041"}},
        {"syrup", {"S-000042"}},
        {"marrow zinnol", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        std::vector<QString> numbers;
        // Titles may carry " · customer" after the number, so only the first eight characters, the
        // length of "S-000041", are compared.
        for (const HistoryRow& r : historyRows(data, q(c.search)))
            if (r.kind != HistoryRow::Kind::heading) numbers.push_back(r.title.left(8));
        std::vector<QString> expected;
        for (const char* n : c.numbers) expected.push_back(q(n));
        EXPECT_EQ(numbers, expected);
    }
}

TEST(SalesHistory, ShowsTheLatest300AndANote) {
    test::LanguageScope english(q("en"));
    AppData data;
    // One sale a minute from 08:00 ends at 13:00 for i = 300, so they all share one day. That
    // leaves a single heading at rows[0] and the newest sale at rows[1].
    for (int i = 0; i < 301; ++i)
        data.sales.push_back(sale("S", LocalTime::fromParts(2025, 4, 10, 8, 0).addSecs(i * 60)));
    const std::vector<HistoryRow> rows = historyRows(data, QString());
    size_t sales = 0;
    for (const HistoryRow& r : rows) sales += r.kind == HistoryRow::Kind::sale;
    EXPECT_EQ(sales, 300u);
    EXPECT_EQ(rows.back().kind, HistoryRow::Kind::note);
    EXPECT_EQ(rows.back().title, q("Showing the latest 300. Search to find older sales, or export them from Reports."));
    EXPECT_EQ(rows[1].saleId, data.sales[300].id);  // the newest
    // With exactly 300 sales nothing is left out, so the last row is a sale again and not the
    // note.
    data.sales.pop_back();
    EXPECT_EQ(historyRows(data, QString()).back().kind, HistoryRow::Kind::sale);
}

TEST(RefundEstimate, RoundsEachLine) {
    Sale s = sale("S-1", LocalTime::fromParts(2025, 4, 10), {{"A", 3}, {"B", 2}});
    // One of three pieces of 1000 is 333.33, rounded to 333; one of two pieces of 333 is 166.5,
    // rounded up to 167.
    s.lines[0].total = 1000;
    s.lines[1].total = 333;
    EXPECT_EQ(refundEstimate(s, {{0, 1}, {1, 1}}), 333 + 167);
    EXPECT_EQ(refundEstimate(s, {}), 0);
}

TEST(RefundDraft, StartsWithWhatIsLeftAndKeepsTheLastAcceptedQuantity) {
    AppData data;
    Sale s = sale("S-1", LocalTime::fromParts(2025, 4, 10), {{"A", 3}, {"B", 2}, {"C", 1}});
    s.payments = {{PayMethod::credit, 600}};
    data.sales.push_back(s);
    // An earlier refund of the same sale, linked by refundOf. Its lines point at the sold lines by
    // position, "#2" and "#0", so 3, 2 and 1 sold leave 2, 2 and 0.
    Sale r;
    r.kind = SaleKind::refund;
    r.refundOf = s.id;
    SaleLine l;
    l.sku = q("#2");
    l.qty = 1;
    r.lines.push_back(l);
    l.sku = q("#0");
    l.qty = 1;
    r.lines.push_back(l);
    data.sales.push_back(r);

    RefundDraft draft(data, s);
    EXPECT_EQ(draft.left(), (std::vector<double>{2, 2, 0}));
    EXPECT_FALSE(draft.hasLeft(2));
    EXPECT_EQ(draft.chosen(), (RefundChoice{{0, 2}, {1, 2}}));
    EXPECT_EQ(draft.method(), PayMethod::cash);  // credit, but no customer
    EXPECT_EQ(draft.offeredMethods(),
              (std::vector<PayMethod>{PayMethod::cash, PayMethod::card, PayMethod::mobile, PayMethod::other}));
    EXPECT_TRUE(draft.restock());

    // A decimal comma is accepted. The refused texts, 2.1 with only 2 left among them, leave the
    // 1.5 standing.
    EXPECT_TRUE(draft.typeQty(0, q("1,5")));
    EXPECT_FALSE(draft.typeQty(0, q("2.1")));
    EXPECT_FALSE(draft.typeQty(0, q("abc")));
    EXPECT_FALSE(draft.typeQty(0, q("0")));
    EXPECT_EQ(draft.chosen(), (RefundChoice{{0, 1.5}, {1, 2}}));
    // Unticking forgets the typed 1.5, so ticking again starts from the full 2 that are left.
    draft.setTicked(0, false);
    draft.setTicked(0, true);  // back at the end, whole
    EXPECT_EQ(draft.chosen(), (RefundChoice{{1, 2}, {0, 2}}));

    // Only the local sale gets the customer, and the draft reads the sale it is handed, so credit
    // becomes the starting method.
    s.customerId = q("c1");
    RefundDraft onAccount(data, s);
    EXPECT_EQ(onAccount.method(), PayMethod::credit);
}

}  // namespace
}  // namespace calvera
