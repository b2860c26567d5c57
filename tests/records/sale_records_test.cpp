/*
 * Checks how sales, refunds, shifts, discounts and carts are read from JSON, written back and
 * summed. Stored texts go through a reader and writer and must return byte for byte, while short
 * broken texts show which values fall back to defaults and which throw. Sales and shifts are read
 * leniently; held carts and discounts refuse most values of the wrong type. Cart tests share one
 * fixed clock, so a missing creation time has an exact expected value.
 */
#include "records/sale_records.h"

#include "records/record_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace calvera;
using calvera::testing::expectBytesKept;
using calvera::testing::keysOf;
using calvera::testing::parseJson;
using calvera::testing::readRecord;
using calvera::testing::rewrite;

namespace {

// Embedded twice in the cart text below, so its key order and number forms must already be those
// the writer gives: money as integers, quantities as doubles with a decimal part, such as 4.0.
const std::string kProduct =
    R"({"id":"p000000001","name":"Amoxicillin 250","sku":"AMX","barcode":"","category":"",)"
    R"("unit":"box","price":1000,"cost":600,"taxRate":null,"trackStock":true,"stock":4.0,)"
    R"("lowStockAt":null,"active":true,"generic":"","strength":"","form":"","packSize":3,)"
    R"("loosePrice":null,"rxOnly":true,"batches":[{"number":"A1","expiry":"2026-05-01","qty":4.0}]})";

// Carries all three optional keys: perPack, batches and detail. The amounts agree with each other:
// 3 x 100 is 300, less 30 is 270, 5% tax is 13.5 and rounds to 14, which makes 284. The batches
// take 0.2 + 0.1 packs, the same as 3 units at 0.1 pack each.
const std::string kLooseLine =
    R"({"productId":"p000000001","name":"Amoxicillin 250","sku":"AMX","unit":"unit","qty":3.0,)"
    R"("unitPrice":100,"unitCost":60,"taxRate":5.0,"gross":300,"discount":30,"tax":14,"total":284,)"
    R"("perPack":0.1,"batches":[{"number":"A1","expiry":"2026-05-01","qty":0.2},)"
    R"({"number":"A2","expiry":null,"qty":0.1}],"detail":"Amoxicillin · 250 mg · Capsule"})";

// The time has microseconds, which must not be cut to milliseconds on the way through. The
// payments, 200 and 84, add up to the line's total of 284.
const std::string kSale =
    R"({"id":"s000000001","number":"S-000042","kind":"sale","time":"2025-03-07T14:05:09.123456",)"
    R"("lines":[)" + kLooseLine + R"(],"payments":[{"method":"cash","amount":200},)"
    R"({"method":"credit","amount":84}],"change":0,"customerId":"c000000001",)"
    R"("customerName":"Ana Ruiz","cashier":"Li","refundOf":null,"note":"",)"
    R"("taxMode":"inclusive","rx":{"patient":"Ana Ruiz","doctor":"Dr. Okafor","number":"RX-1","note":""}})";

// The counterpart of the sale above: no rx and none of the optional line keys, so the writer must
// not add them. A null customerId, by contrast, has to be written out.
const std::string kRefund =
    R"({"id":"r000000001","number":"R-000001","kind":"refund","time":"2025-03-08T09:00:00.000",)"
    R"("lines":[{"productId":"p1","name":"Gauze","sku":"#0","unit":"pc","qty":1.0,"unitPrice":250,)"
    R"("unitCost":100,"taxRate":0.0,"gross":250,"discount":0,"tax":0,"total":250}],)"
    R"("payments":[{"method":"card","amount":250}],"change":0,"customerId":null,"customerName":"",)"
    R"("cashier":"","refundOf":"s000000001","note":"Refund of S-000042","taxMode":"exclusive"})";

const std::string kShift =
    R"({"id":"h000000001","openedAt":"2025-03-07T08:00:00.000","openingFloat":10000,"cashier":"Li",)"
    R"("closedAt":"2025-03-07T18:30:00.000","counted":25050,"moves":[{"amount":-500,"reason":"Taxi",)"
    R"("time":"2025-03-07T12:00:00.000"},{"amount":2000,"reason":"Change","time":"2025-03-07T13:00:00.000"}]})";

// The first line has no loose key and the second has it as true, so the writer may emit the key
// only for loose lines. The loose price 333 is 1000 split over a pack of 3 and rounded.
const std::string kCart =
    R"({"id":"k000000001","createdAt":"2025-03-07T10:00:00.000","lines":[{"product":)" + kProduct +
    R"(,"qty":2.0,"unitPrice":1000,"discount":{"percent":10.0,"amount":0}},{"product":)" + kProduct +
    R"(,"qty":3.0,"unitPrice":333,"discount":{"percent":0.0,"amount":0},"loose":true}],)"
    R"("discount":{"percent":0.0,"amount":150},"customer":{"id":"c000000001","name":"Ana Ruiz",)"
    R"("phone":"","email":"","note":"","balance":0},"note":"back at 5",)"
    R"("rx":{"patient":"Ana Ruiz","doctor":"","number":"","note":""}})";

const LocalTime kNow = LocalTime::fromParts(2025, 6, 1, 10, 0, 0);
// Stands in for the current time, so a fallback to "now" can be compared exactly with kNow.
const Clock kClock = [] { return kNow; };

// Carts need their own helper because readRecord passes only the object, and the cart reader is
// also given a clock here.
Cart readCart(const std::string& json) { return Cart::fromJson(parseJson(json).object(), kClock); }

// The extra fields come after id and createdAt. When they repeat one of these keys, the later
// value counts, which is how a case can replace the valid id with a bad one.
std::string cartWith(const std::string& fields) {
    return R"({"id":"k1","createdAt":"2025-03-07T10:00:00.000",)" + fields + "}";
}

// Gives tax, discount and gross different values so that a sum over the wrong field is noticed. A
// total of 1000 yields tax 100, discount 1 and gross 999. These figures are not meant to agree as
// real sale amounts would.
SaleLine line(Money unitCost, double qty, Money total = 0) {
    SaleLine l;
    l.unitCost = unitCost;
    l.qty = qty;
    l.total = total;
    l.tax = total / 10;
    l.discount = 1;
    l.gross = total - 1;
    return l;
}

}  // namespace

TEST(SaleRecords, ReadThenWriteKeepsTheBytes) {
    // Each text must already be in the writer's own form, since any difference in key order,
    // number form or escaping fails. The entries include a very small quantity that must stay
    // 0.000001 and not turn into exponent form.
    expectBytesKept({
        {"sale with prescription", kSale, rewrite<Sale>},
        {"refund", kRefund, rewrite<Sale>},
        {"loose sale line", kLooseLine, rewrite<SaleLine>},
        {"payment", R"({"method":"mobile","amount":-5})", rewrite<Payment>},
        {"prescription", R"({"patient":"Ω","doctor":"\"Doc\"","number":"7","note":"x\\y"})",
         rewrite<Prescription>},
        {"batch take", R"({"number":"A1","expiry":"2026-05-01","qty":0.000001})", rewrite<BatchTake>},
        {"closed shift", kShift, rewrite<Shift>},
        {"open shift",
         R"({"id":"","openedAt":"2025-03-07T08:00:00.000","openingFloat":0,"cashier":"",)"
         R"("closedAt":null,"counted":null,"moves":[]})",
         rewrite<Shift>},
        {"cash move", R"({"amount":0,"reason":"","time":"1999-12-31T23:59:59.999"})", rewrite<CashMove>},
        {"discount", R"({"percent":12.5,"amount":0})", rewrite<Discount>},
        {"held cart", kCart, [](const std::string& j) { return readCart(j).toJson(); }},
        {"bare cart",
         R"({"id":"","createdAt":"2025-03-07T10:00:00.000","lines":[],"discount":{"percent":0.0,"amount":0},)"
         R"("customer":null,"note":""})",
         [](const std::string& j) { return readCart(j).toJson(); }},
    });
}

TEST(SaleRecords, SaleLineOptionalKeys) {
    SaleLine l;
    l.productId = QStringLiteral("p");
    const std::vector<std::string> twelve{"productId", "name",  "sku",      "unit",
                                          "qty",       "unitPrice", "unitCost", "taxRate",
                                          "gross",     "discount",  "tax",      "total"};
    // A default line writes just the twelve fixed keys, so perPack 1.0, an empty batch list and an
    // empty detail are left out.
    EXPECT_EQ(keysOf(l.toJson()), twelve);

    std::vector<std::string> fifteen = twelve;
    fifteen.insert(fifteen.end(), {"perPack", "batches", "detail"});
    // Confirms that the fixture itself has every optional key; otherwise the next check could pass
    // without covering them.
    EXPECT_EQ(keysOf(kLooseLine), fifteen);
    EXPECT_EQ(keysOf(rewrite<SaleLine>(kLooseLine)), fifteen);

    // Each optional key alone.
    l.detail = QStringLiteral("d");
    EXPECT_EQ(keysOf(l.toJson()).back(), "detail");
    // Each optional field is put back to its default before the next one is set, so that the last
    // key written can only come from the field under test.
    l.detail.clear();
    l.perPack = 0.125;
    EXPECT_EQ(keysOf(l.toJson()).back(), "perPack");
    // 1.0 is the default and makes the key disappear again.
    l.perPack = 1.0;
    l.batches.push_back(BatchTake{QStringLiteral("B"), std::nullopt, 1});
    EXPECT_EQ(keysOf(l.toJson()).back(), "batches");
}

TEST(SaleRecords, LenientReaders) {
    // An empty object must read without an error. Unlike a newly made Sale, which gets an id of
    // its own, a stored one without an id keeps an empty id.
    const Sale noKeys = readRecord<Sale>("{}");
    EXPECT_EQ(noKeys.id, "") << "an empty id stays empty";
    EXPECT_EQ(noKeys.time, LocalTime::epoch());
    EXPECT_FALSE(noKeys.customerId);
    EXPECT_FALSE(noKeys.refundOf);
    EXPECT_FALSE(noKeys.rx);
    EXPECT_EQ(noKeys.kind, SaleKind::sale);
    EXPECT_EQ(noKeys.taxMode, TaxMode::exclusive);
    // The absent references are written as explicit nulls, whereas the absent rx leaves no key at
    // all, as the key list below shows.
    EXPECT_NE(noKeys.toJson().find(R"("customerId":null)"), std::string::npos);
    EXPECT_NE(noKeys.toJson().find(R"("refundOf":null)"), std::string::npos);
    EXPECT_EQ(keysOf(noKeys.toJson()),
              (std::vector<std::string>{"id", "number", "kind", "time", "lines", "payments", "change",
                                        "customerId", "customerName", "cashier", "refundOf", "note",
                                        "taxMode"}));

    struct Case {
        const char* json;
        std::function<bool(const Sale&)> check;
    };
    // Kind and tax mode match by exact case, so "Refund" falls back to sale. An empty customerId
    // is still a present one, not the same as null, and the number 17 becomes the text "17". Where
    // a list is expected, an object gives an empty list, and list elements that are not objects
    // are skipped.
    const Case cases[] = {
        {R"({"kind":"Refund"})", [](const Sale& s) { return s.kind == SaleKind::sale; }},
        {R"({"kind":"refund"})", [](const Sale& s) { return s.kind == SaleKind::refund; }},
        {R"({"taxMode":"INCLUSIVE"})", [](const Sale& s) { return s.taxMode == TaxMode::exclusive; }},
        {R"({"rx":"Dr. Who"})", [](const Sale& s) { return !s.rx; }},
        {R"({"rx":{}})", [](const Sale& s) { return s.rx && s.rx->patient.isEmpty(); }},
        {R"({"customerId":""})", [](const Sale& s) { return s.customerId == QString(); }},
        {R"({"customerId":17})", [](const Sale& s) { return s.customerId == QStringLiteral("17"); }},
        {R"({"lines":[{"qty":2}],"payments":{"method":"cash"}})",
         [](const Sale& s) { return s.lines.size() == 1 && s.lines[0].perPack == 1.0 && s.lines[0].unit == "pc" &&
                                    s.payments.empty(); }},
        {R"({"lines":[{"perPack":null,"unit":"","batches":[1,{"qty":1}]}]})",
         [](const Sale& s) { return s.lines[0].perPack == 1.0 && s.lines[0].unit == "pc" && s.lines[0].batches.size() == 1; }},
        {R"({"payments":[{"method":"cheque","amount":5},{"amount":7},{"method":"card","amount":"9"}]})",
         [](const Sale& s) {
             // An unknown method and a missing one both become other, and the payment stays in the
             // list, so its amount is not lost from the record. The text "9" is read as the number
             // 9.
             return s.payments.size() == 3 && s.payments[0].method == PayMethod::other &&
                    s.payments[1].method == PayMethod::other && s.payments[2].method == PayMethod::card &&
                    s.payments[2].amount == 9;
         }},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.check(readRecord<Sale>(c.json))) << c.json;
}

TEST(SaleRecords, ShiftReader) {
    struct Case {
        const char* json;
        bool open;
        std::optional<Money> counted;
    };
    // Whether a shift is open depends on closedAt alone: "never" is no date, so the shift counts
    // as open even though its counted amount is kept. A bare date is enough to close it. For
    // counted, null or absent gives no value, 12.9 is cut to 12, and the text "250.9" gives 0
    // because it is not a whole number.
    const Case cases[] = {
        {R"({"closedAt":"never","counted":100})", true, 100},
        {R"({"closedAt":null})", true, std::nullopt},
        {R"({"closedAt":"2025-03-07T18:00:00.000","counted":"250.9"})", false, 0},  // present: asInt
        {R"({"closedAt":"2025-03-07","counted":0})", false, 0},
        {R"({"counted":12.9})", true, 12},
    };
    for (const Case& c : cases) {
        const Shift s = readRecord<Shift>(c.json);
        EXPECT_EQ(!s.closedAt, c.open) << c.json;
        EXPECT_EQ(s.counted, c.counted) << c.json;
    }
    const Shift s = readRecord<Shift>("{}");
    EXPECT_EQ(s.id, "");
    EXPECT_EQ(s.openedAt, LocalTime::epoch());
    EXPECT_NE(s.toJson().find(R"("closedAt":null,"counted":null,"moves":[])"), std::string::npos);
    const Shift made(QStringLiteral("Li"), kNow, 500);
    // A shift made in memory gets a fresh id, while the one read from an empty object above keeps
    // an empty id.
    EXPECT_EQ(made.id.size(), 10);
    // Compares whole records, so each field that takes part in equality must survive writing and
    // reading.
    EXPECT_EQ(readRecord<Shift>(made.toJson()), made);
}

TEST(SaleRecords, SaleSums) {
    Sale s;
    s.lines = {line(333, 1.5, 1000), line(10, 0.25, 50)};
    EXPECT_EQ(s.costTotal(), 503);  // 499.5 -> 500 and 2.5 -> 3, each before adding
    // The expected sums follow from the helper: tax 100 + 5, discount 1 + 1, gross 999 + 49.
    EXPECT_EQ(s.total(), 1050);
    EXPECT_EQ(s.taxTotal(), 105);
    EXPECT_EQ(s.discountTotal(), 2);
    EXPECT_EQ(s.grossTotal(), 1048);
    EXPECT_EQ(s.itemCount(), 1.75);

    s.lines = {line(-333, 1.5)};
    // -333 x 1.5 is -499.5, and halves round away from zero, not up to -499.
    EXPECT_EQ(s.costTotal(), -500);

    // Totals that would pass the int64 range stay at its bound.
    s.lines = {line(0, 1, std::numeric_limits<Money>::max()), line(0, 1, 10)};
    EXPECT_EQ(s.total(), std::numeric_limits<Money>::max());

    EXPECT_EQ(Sale().total(), 0);
    EXPECT_EQ(Sale().itemCount(), 0.0);
    // Each newly made sale draws its own id, so two default sales are never interchangeable.
    EXPECT_NE(Sale().id, Sale().id);
}

TEST(SaleRecords, DiscountReader) {
    struct Case {
        const char* json;
        double percent;
        Money amount;
    };
    // A percent above zero wins and the amount is dropped: 10 with 500 reads as 10 and 0. At zero
    // or below, the percent becomes 0 and the amount counts, with a negative amount raised to 0
    // and 99.9 cut to 99. In the last case the second percent, 0, replaces 2.5, which lets the
    // amount through.
    const Case cases[] = {
        {R"({"percent":10,"amount":500})", 10, 0},
        {R"({"percent":0,"amount":500})", 0, 500},
        {R"({"percent":-5,"amount":0})", 0, 0},
        {R"({"percent":-5,"amount":-7})", 0, 0},
        {R"({"percent":null,"amount":99.9})", 0, 99},
        {R"({})", 0, 0},
        {R"({"percent":2.5,"percent":0,"amount":3})", 0, 3},
    };
    for (const Case& c : cases) {
        const Discount d = readRecord<Discount>(c.json);
        EXPECT_EQ(d.percent, c.percent) << c.json;
        EXPECT_EQ(d.amount, c.amount) << c.json;
    }
    // Null and absent values were accepted above, but text, booleans and lists throw even when the
    // text looks like a number. A held cart relies on this, as its discounts must be refused in
    // the same way.
    for (const char* bad : {R"({"percent":"10"})", R"({"amount":"5"})", R"({"amount":true})",
                            R"({"percent":[]})"})
        EXPECT_THROW(readRecord<Discount>(bad), JsonTypeError) << bad;
}

TEST(SaleRecords, CartLineUnitPriceDefaults) {
    struct Case {
        int packSize;
        const char* loosePrice;  // JSON value
        const char* extra;       // more line fields
        Money want;
    };
    // A stored unitPrice comes first, cut to an integer: 275.9 gives 275. Without one, a loose
    // line takes the product's loosePrice, or else the pack price divided by the pack size: 1000 /
    // 3 gives 333 and 1000 / 8 gives 125. Other lines take the full price. Only the JSON value
    // true makes a line loose, so the text "true" still gives 1000, and a null unitPrice counts as
    // absent.
    const Case cases[] = {
        {3, "null", R"(,"loose":true)", 333},
        {8, "null", R"(,"loose":true)", 125},
        {3, "null", "", 1000},
        {3, "400", R"(,"loose":true)", 400},
        {3, "null", R"(,"loose":"true")", 1000},
        {3, "null", R"(,"loose":true,"unitPrice":275.9)", 275},
        {3, "null", R"(,"unitPrice":null)", 1000},
    };
    for (const Case& c : cases) {
        const std::string json = R"({"product":{"name":"A","price":1000,"packSize":)" +
                                 std::to_string(c.packSize) + R"(,"loosePrice":)" + c.loosePrice +
                                 R"(},"qty":1)" + c.extra + "}";
        EXPECT_EQ(readRecord<CartLine>(json).unitPrice, c.want) << json;
    }
    auto p = std::make_shared<Product>(QStringLiteral("A"), QStringLiteral("box"), 1000);
    p->packSize = 3;
    // The constructor has to apply the same defaults as the reader, or a line would change price
    // after being held. An explicit price, the fifth argument, overrides both.
    EXPECT_EQ(CartLine(p, 2, true).unitPrice, 333);
    EXPECT_EQ(CartLine(p, 2, false).unitPrice, 1000);
    EXPECT_EQ(CartLine(p, 2, false, {}, 1).unitPrice, 1);

    const CartLine bare = readRecord<CartLine>(R"({"product":{}})");
    EXPECT_EQ(bare.qty, 1.0);
    EXPECT_FALSE(bare.loose);
    EXPECT_EQ(bare.discount, Discount{});
    // No loose key is written for a line that is not loose.
    EXPECT_EQ(keysOf(bare.toJson()),
              (std::vector<std::string>{"product", "qty", "unitPrice", "discount"}));
}

TEST(SaleRecords, HeldCartReaderIsStrict) {
    // A wrong type must stop the whole read instead of falling back to a default. A line must also
    // have an object as its product: leaving it out or giving null throws, although null is
    // accepted for several other fields.
    const char* const bad[] = {
        R"("id":5)",
        R"("id":["k"])",
        R"("createdAt":20250307)",
        R"("note":7)",
        R"("note":{"text":"x"})",
        R"("lines":{"product":{}})",
        R"("lines":"none")",
        R"("lines":[{"qty":1}])",
        R"("lines":[{"product":"Aspirin"}])",
        R"("lines":[{"product":null}])",
        R"("lines":[{"product":{},"qty":"2"}])",
        R"("lines":[{"product":{},"unitPrice":"5"}])",
        R"("lines":[{"product":{},"discount":10}])",
        R"("lines":[{"product":{},"discount":{"percent":"10"}}])",
        R"("discount":"10%")",
        R"("discount":{"amount":"5"})",
        R"("currency":1,"lines":[{"product":{"currency":1}}],"note":false)",
    };
    for (const char* f : bad) EXPECT_THROW(readCart(cartWith(f)), JsonTypeError) << f;

    // Lenient parts of a held cart: the customer, the prescription, the loose flag, the product.
    const char* const good[] = {
        R"("customer":"Ana")",
        R"("customer":5,"rx":"x")",
        R"("lines":[{"product":{"price":"12","trackStock":"no"},"loose":1}])",
        R"("lines":null,"discount":null,"note":null,"id":null)",
        R"("lines":[3,"x",null,{"product":{}},[]])",
    };
    // Null counts as absent for lines, discount, note and id. Elements of the line list that are
    // not objects are passed over, but an object without a product would throw.
    for (const char* f : good) EXPECT_NO_THROW(readCart(cartWith(f))) << f;
}

TEST(SaleRecords, HeldCartFallbacks) {
    const Cart noTime = readCart(R"({"id":"k1"})");
    // The creation time falls back to the clock, unlike a sale's time, which falls back to the
    // epoch. An unreadable text and a null are treated like a missing key.
    EXPECT_EQ(noTime.createdAt, kNow);
    EXPECT_EQ(readCart(R"({"createdAt":"yesterday"})").createdAt, kNow);
    EXPECT_EQ(readCart(R"({"createdAt":null})").createdAt, kNow);
    EXPECT_EQ(readCart(R"({"createdAt":"2025-03-07T10:00:00.000"})").createdAt,
              LocalTime::fromParts(2025, 3, 7, 10));

    // An empty id in the text is kept as it stands; only when the key is missing does the cart get
    // a new ten-character id.
    EXPECT_EQ(readCart(R"({"id":""})").id, "");
    EXPECT_EQ(readCart(R"({})").id.size(), 10);

    const Cart twoLines = readCart(cartWith(R"("lines":[{"product":{"name":"A"}},5,{"product":{"name":"B"}}])"));
    // The 5 between the two lines is skipped without leaving a gap, so "B" is at index 1. The
    // assertion must stop the test on a wrong size, because the next line indexes the list.
    ASSERT_EQ(twoLines.lines.size(), 2u);
    EXPECT_EQ(twoLines.lines[1].product->name, "B");

    const Cart lenient = readCart(cartWith(R"("customer":"Ana","rx":5)"));
    EXPECT_EQ(lenient.customer, nullptr);
    EXPECT_FALSE(lenient.rx);
    EXPECT_EQ(lenient.discount, Discount{});
    EXPECT_EQ(lenient.note, "");
    // A refused customer is written as null, while a refused prescription leaves out its key
    // altogether.
    EXPECT_NE(lenient.toJson().find(R"("customer":null,"note":"")"), std::string::npos);
    EXPECT_EQ(lenient.toJson().find("\"rx\""), std::string::npos);
}

TEST(SaleRecords, CartHoldsRecordsInMemoryAndCopiesWhenRead) {
    auto product = std::make_shared<Product>(QStringLiteral("Gauze"), QStringLiteral("pc"), 250);
    auto customer = std::make_shared<Customer>(QStringLiteral("Ana"));
    Cart cart(kNow);
    cart.customer = customer;
    cart.lines.emplace_back(product, 2, false);
    cart.lines.emplace_back(product, 3, true);
    // Quantities are added as they stand, 2 packs and 3 loose pieces, with no conversion to packs.
    EXPECT_EQ(cart.itemCount(), 5.0);

    // A change of the stored record shows in the cart: they are the same record.
    product->name = QStringLiteral("Gauze roll");
    EXPECT_EQ(cart.lines[0].product->name, "Gauze roll");

    const std::string held = cart.toJson();
    const Cart back = readCart(held);
    EXPECT_EQ(back.toJson(), held);
    // These compare pointers, and the checks with a star compare contents. After reading, the cart
    // owns separate records, and even two lines that shared one product get a copy each, so a
    // later change to the stored product no longer reaches them.
    EXPECT_NE(back.lines[0].product, product);
    EXPECT_NE(back.lines[0].product, back.lines[1].product);
    EXPECT_EQ(*back.lines[0].product, *product);
    EXPECT_NE(back.customer, customer);
    EXPECT_EQ(*back.customer, *customer);
    EXPECT_EQ(back.itemCount(), 5.0);

    Cart empty(kNow);
    EXPECT_EQ(empty.itemCount(), 0.0);
    empty.lines.push_back(CartLine(nullptr, 1, false));
    // A line without a product can be built and kept in memory, but writing must fail, since the
    // strict reader would refuse the text.
    EXPECT_THROW(empty.toJson(), std::invalid_argument);
}
