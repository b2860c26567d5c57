/*
 * Turns a cart and its payments into a recorded sale. All refusals come first and throw, so a
 * refused sale leaves the data as it was; only then are stock and batches reduced, a number drawn,
 * stock moves added, the customer's balance raised and the sale appended. Stock is taken from the
 * batches that expire soonest, and each sale line remembers its takes. The helpers for batch
 * order, blank prescriptions and document numbers can also be called from outside.
 */
#include "selling/sale_completion.h"

#include "frame/formatters.h"
#include "frame/operations.h"
#include "selling/cart_pricing.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace calvera {

namespace {

// The refusals of a sale, in the order of the checks.
const char* const kNoLines = "Add at least one product.";
const char* const kQtyNotPositive = "Quantities must be more than zero.";
const char* const kNegativePrice = "Prices cannot be negative.";
const char* const kPaymentShort = "Payment is short by {amount}.";
const char* const kOnlyCashOver = "Only cash can be more than the total (to give change).";
const char* const kNoCustomer = "Choose a customer to put this sale on their account.";
const char* const kNeedsRx = "{name} needs a prescription. Add the prescription details.";
const char* const kExpiredStock = "Only {qty} of {name} is in date. The rest has expired.";
// Amounts or quantities beyond what the records can hold (a held cart or a price gone wild).
const char* const kTooLarge = "The quantities or amounts in this sale are too large.";

// Leaves by exception, so code after a call can rely on the condition having been met; args supply
// the values for the {names} in the message.
[[noreturn]] void refuse(const char* message, AppError::Args args = {}) {
    throw AppError(QString::fromUtf8(message), std::move(args));
}

// Signed overflow is undefined in C++, so the builtin detects it and the sale is refused before a
// wrong sum can be used.
Money checkedSum(Money a, Money b) {
    Money r;
    if (__builtin_add_overflow(a, b, &r)) refuse(kTooLarge);
    return r;
}

Money checkedDifference(Money a, Money b) {
    Money r;
    if (__builtin_sub_overflow(a, b, &r)) refuse(kTooLarge);
    return r;
}

// True when x, rounded to a whole number, is an int64 value (NaN and infinities are not).
bool fitsMoney(double x) { return x > -9223372036854775808.0 && x < 9223372036854775807.0; }

// True when a priced amount sits at an int64 bound, where pricing saturates instead of wrapping.
bool atBound(Money m) {
    return m == std::numeric_limits<Money>::max() || m == std::numeric_limits<Money>::min();
}

// Packs per line unit: one loose unit is 1 / packSize of a pack.
double packsPerUnit(const CartLine& line) {
    // A pack size below 1 counts as 1, which avoids a division by zero. With a pack size of 10,
    // one loose unit is 0.1 pack and 3 of them are 0.3.
    return line.loose ? 1.0 / double(std::max(1, line.product->packSize)) : 1.0;
}

// A quantity that a record can hold: finite and within the quantity limit (roundQty would clamp it).
bool recordable(double qty) { return std::isfinite(qty) && std::fabs(qty) <= kQuantityLimit; }

// The stored product of that id when it exists and tracks stock.
const Product* trackedProduct(const AppData& data, const QString& id) {
    // Null covers three cases that callers treat alike: the id is unknown, the entry is empty, or
    // the product's stock is not tracked.
    const std::shared_ptr<const Product>* stored = data.products.find(id);
    if (!stored || !*stored || !(*stored)->trackStock) return nullptr;
    return stored->get();
}

// Packs needed per product id, in order of first appearance in the cart.
struct Need {
    QString productId;
    double packs = 0;
};

// Adds up the lines of the same product, so that stock is checked against the whole cart: 2 packs
// and 5 loose units from packs of 10 need 2.5 packs. The hash gives each id's place in the list,
// while the list keeps cart order, which decides the product a refusal names.
std::vector<Need> packsNeeded(const Cart& cart) {
    std::vector<Need> needs;
    QHash<QString, size_t> at;
    for (const CartLine& line : cart.lines) {
        const QString& id = line.product->id;
        auto it = at.constFind(id);
        size_t k;
        if (it == at.cend()) {
            k = needs.size();
            at.insert(id, k);
            needs.push_back(Need{id, 0});
        } else {
            k = *it;
        }
        needs[k].packs += line.qty * packsPerUnit(line);
    }
    return needs;
}

// Refuses amounts or quantities that would wrap around an int64 or become non-finite: every priced
// amount and the lines' cost must fit, and so must their sums; every quantity written to a line,
// a batch, a stock or a move must stay finite.
void checkBounds(const Cart& cart, const CartTotals& totals, const std::vector<Need>& needs, AppData& data) {
    // These sums exist only to be tested for overflow and are then discarded. totals.lines must
    // match cart.lines index for index.
    Money subtotal = 0, discounts = 0, tax = 0, total = 0, cost = 0;
    for (size_t i = 0; i < cart.lines.size(); ++i) {
        const CartLine& cartLine = cart.lines[i];
        const SaleLine& line = totals.lines[i];
        if (!recordable(cartLine.qty * packsPerUnit(cartLine))) refuse(kTooLarge);
        // Tested on the raw product as a double, before relying on the priced line, whose amounts
        // may already have been saturated.
        if (!fitsMoney(double(cartLine.unitPrice) * cartLine.qty)) refuse(kTooLarge);
        for (Money m : {line.gross, line.discount, line.tax, line.total, line.unitCost})
            if (atBound(m)) refuse(kTooLarge);
        const double lineCost = double(line.unitCost) * line.qty;
        if (!fitsMoney(lineCost)) refuse(kTooLarge);
        subtotal = checkedSum(subtotal, line.gross);
        discounts = checkedSum(discounts, line.discount);
        tax = checkedSum(tax, line.tax);
        total = checkedSum(total, line.total);
        cost = checkedSum(cost, roundHalfAway(lineCost));
    }
    for (const Need& need : needs) {
        if (!recordable(need.packs)) refuse(kTooLarge);
        // The stock left after the sale may be negative, but must still lie within the quantity
        // limit.
        if (const Product* p = trackedProduct(data, need.productId); p && !recordable(p->stock - need.packs))
            refuse(kTooLarge);
    }
}

}  // namespace

// Sorts positions instead of batches, so the product's own list keeps its order. A batch without
// an expiry counts as expiring in the year 9999 and so comes after those with earlier dates; the
// stable sort keeps list order among equal dates.
std::vector<size_t> batchesByExpiry(const std::vector<Batch>& batches) {
    static const LocalTime kNoExpiry = LocalTime::fromParts(9999, 1, 1);
    std::vector<size_t> order(batches.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return batches[a].expiry.value_or(kNoExpiry) < batches[b].expiry.value_or(kNoExpiry);
    });
    return order;
}

// The results are positions in product.batches and hold only while that list is not reordered or
// resized.
std::vector<size_t> usableBatchesByExpiry(const Product& product, const LocalTime& day) {
    std::vector<size_t> usable;
    for (size_t i : batchesByExpiry(product.batches)) {
        const Batch& b = product.batches[i];
        if (b.qty > kQtyTolerance && !b.isExpiredOn(day)) usable.push_back(i);
    }
    return usable;
}

// Texts made up only of spaces count as empty, and one filled text is enough to make the
// prescription not blank.
bool isBlank(const Prescription& rx) {
    return trimText(rx.patient).isEmpty() && trimText(rx.doctor).isEmpty() && trimText(rx.number).isEmpty();
}

// Pads to six digits without cutting longer numbers: "S" and 42 give "S-000042", and 1234567 gives
// "S-1234567". A negative value is not padded.
QString documentNumber(const QString& prefix, int64_t value) {
    QString digits = QString::number(value);
    if (value >= 0 && digits.size() < 6) digits = QString(6 - digits.size(), QLatin1Char('0')) + digits;
    return prefix + QLatin1Char('-') + digits;
}

// A missing counter starts at 0, so the first number is 1. Callers must first make sure the
// counter is not at its maximum, because the addition here is unchecked.
QString Operations::nextNumber(const QString& key, const QString& prefix) {
    const int64_t n = data_.counters.value(key, 0) + 1;
    data_.counters.insertOrAssign(key, n);
    return documentNumber(prefix, n);
}

Sale Operations::completeSale(const Cart& cart, const std::vector<Payment>& payments) {
    // Read once, so that the expiry checks, the batches taken, the sale and its stock moves all
    // use the same moment.
    const LocalTime now = this->now();
    const Settings& settings = data_.settings;

    // ---- checks: each refuses before anything changes ----
    if (cart.lines.empty()) refuse(kNoLines);
    for (const CartLine& line : cart.lines) {
        if (!(line.qty > 0)) refuse(kQtyNotPositive);  // NaN included
        if (line.unitPrice < 0) refuse(kNegativePrice);
    }

    const CartTotals totals = cartTotals(cart, settings);
    const std::vector<Need> needs = packsNeeded(cart);
    checkBounds(cart, totals, needs, data_);

    Money paid = 0, cash = 0, credit = 0;
    std::vector<Payment> counted;
    for (const Payment& p : payments) {
        // Zero and negative entries are ignored, so they can neither lower the paid sum nor reach
        // the stored sale.
        if (p.amount <= 0) continue;
        counted.push_back(p);
        paid = checkedSum(paid, p.amount);
        if (p.method == PayMethod::cash) cash = checkedSum(cash, p.amount);
        if (p.method == PayMethod::credit) credit = checkedSum(credit, p.amount);
    }

    if (paid < totals.total)
        refuse(kPaymentShort, {{QStringLiteral("amount"), moneyText(totals.total - paid, settings.currency)}});
    // Change can come only from cash. For a total of 1000, card 1100 is refused, while card 600
    // with cash 500 passes and gives 100 change.
    if (paid - cash > totals.total) refuse(kOnlyCashOver);
    const Money change = checkedDifference(paid, totals.total);

    // A payment on account needs a customer who is still in the catalogue of customers: a held
    // cart resumed after its customer was deleted would otherwise record a debt nobody holds.
    const Customer* account = nullptr;
    if (credit > 0) {
        if (cart.customer) {
            if (const std::shared_ptr<const Customer>* stored = data_.customers.find(cart.customer->id))
                account = stored->get();
        }
        if (!account) refuse(kNoCustomer);
        // The result is dropped on purpose: the call only refuses a balance that would overflow,
        // because the addition at the end is unchecked.
        checkedSum(account->balance, credit);
    }

    const CartLine* firstRxLine = nullptr;
    for (const CartLine& line : cart.lines)
        if (line.product->rxOnly) {
            firstRxLine = &line;
            break;
        }
    // The patient alone is required here; the prescriber and number may be empty. The message
    // names the first prescription-only product in the cart.
    if (settings.requireRx && firstRxLine && (!cart.rx || trimText(cart.rx->patient).isEmpty()))
        refuse(kNeedsRx, {{QStringLiteral("name"), firstRxLine->product->name}});

    for (const Need& need : needs) {
        const Product* stored = trackedProduct(data_, need.productId);
        if (!stored || stored->batches.empty()) continue;
        double inDate = 0;
        for (size_t i : usableBatchesByExpiry(*stored, now)) inDate += stored->batches[i].qty;
        // A shortage refuses the sale only when the product also has expired stock. Needing 5 with
        // 3 in date is refused if 2 more have expired; with none expired the sale goes ahead and
        // the missing 2 come off the stock figure below.
        if (inDate + kQtyTolerance < need.packs && stored->expiredQty(now) > 0)
            refuse(kExpiredStock, {{QStringLiteral("qty"), formatQty(inDate)}, {QStringLiteral("name"), stored->name}});
    }

    if (data_.counters.value(QStringLiteral("sale"), 0) == std::numeric_limits<int64_t>::max()) refuse(kTooLarge);

    // ---- changes ----
    std::vector<Payment> stored;
    // Cash is stored as one payment, net of change: cash 500 with change 100 is kept as 400. When
    // change uses up all the cash, no cash payment is stored.
    if (cash - change > 0) stored.push_back(Payment{PayMethod::cash, cash - change});
    for (const Payment& p : counted)
        if (p.method != PayMethod::cash) stored.push_back(p);

    std::vector<SaleLine> lines = totals.lines;
    // Runs parallel to lines; an entry stays null for an untracked product, which then gets no
    // stock move.
    std::vector<const Product*> stocked(lines.size(), nullptr);
    for (size_t i = 0; i < lines.size(); ++i) {
        const CartLine& cartLine = cart.lines[i];
        const Product* product = trackedProduct(data_, cartLine.product->id);
        if (!product) continue;
        stocked[i] = product;
        const double packs = roundQty(cartLine.qty * packsPerUnit(cartLine));
        data_.products.change(product->id, [&](Product& p) {
            double rest = packs;
            // Worked out afresh from the product's present batches, so a second line of the same
            // product sees what the first has already taken.
            for (size_t b : usableBatchesByExpiry(p, now)) {
                if (rest <= kQtyTolerance) break;
                Batch& batch = p.batches[b];
                const double take = std::min(rest, batch.qty);
                batch.qty = roundQty(batch.qty - take);
                rest = roundQty(rest - take);
                // A refund walks these takes from last to first to put packs back where they came
                // from.
                lines[i].batches.push_back(BatchTake{batch.number, batch.expiry, take});
            }
            if (p.batches.empty()) {
                p.stock = roundQty(p.stock - packs);
            } else {
                p.recomputeStock();
                // Packs that no usable batch could supply are taken off after recomputeStock, so
                // that its result does not replace the deduction. The line's takes then add up to
                // less than the packs sold.
                if (rest > kQtyTolerance) p.stock = roundQty(p.stock - rest);
            }
        });
    }

    // Drawn after the last refusal, so a refused sale uses up no number.
    const QString number = nextNumber(QStringLiteral("sale"), QStringLiteral("S"));

    std::optional<Prescription> rx;
    // A prescription is kept only when the cart has a prescription-only line, even if one was
    // entered for other goods.
    if (firstRxLine && cart.rx && !isBlank(*cart.rx)) rx = cart.rx;

    Sale sale;
    sale.number = number;
    sale.kind = SaleKind::sale;
    sale.time = now;
    sale.lines = std::move(lines);
    sale.payments = std::move(stored);
    sale.change = change;
    if (cart.customer) {
        sale.customerId = cart.customer->id;
        sale.customerName = cart.customer->name;
    }
    sale.cashier = settings.cashierName;
    sale.note = cart.note;
    sale.taxMode = settings.taxMode;
    sale.rx = std::move(rx);

    // One move per tracked line, in line order, with a negative delta in packs: 3 loose units at
    // 0.1 pack each give -0.3.
    for (size_t i = 0; i < sale.lines.size(); ++i) {
        const Product* product = stocked[i];
        if (!product) continue;
        const SaleLine& line = sale.lines[i];
        QStringList batches;
        for (const BatchTake& take : line.batches) batches.append(take.number);
        StockMove move;
        move.productId = product->id;
        move.productName = product->name;
        move.delta = -roundQty(line.qty * line.perPack);
        move.reason = MoveReason::sale;
        move.time = now;
        move.ref = number;
        move.unitCost = product->cost;
        // A batch without a number leaves an empty entry, so the list still has one entry for each
        // take.
        move.batch = batches.join(QStringLiteral(", "));
        data_.moves.push_back(std::move(move));
    }

    // Only the credit part of the payments raises the balance; account is null when there was
    // none.
    if (account) data_.customers.change(account->id, [credit](Customer& c) { c.balance += credit; });

    data_.sales.push_back(sale);
    return sale;
}

}  // namespace calvera
