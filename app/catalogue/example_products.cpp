/*
 * Builds a fixed set of example products and stores them one at a time without blocking the
 * caller. exampleProducts makes the list in memory, addExampleProducts puts it into an ExampleRun,
 * and storeNext saves one product and is called again from the continuation of that save. The
 * shared ExampleRun carries the position, the products and the promise along this chain, which
 * ends by finishing the promise, with an error or without.
 */
#include "catalogue/example_products.h"

#include "catalogue/product_store.h"
#include "frame/app_state.h"
#include "frame/translations.h"

#include <QPromise>

#include <exception>
#include <memory>
#include <utility>

namespace calvera {

namespace {

// With a factor of 100 a price of 0.15 becomes 15; with a factor of 1 a price of 2.5 becomes 3.
Money minorUnits(double major, int64_t factor) { return roundHalfAway(major * double(factor)); }

// One of the two examples without batches.
Product plainExample(int64_t factor, const QString& name, const QString& unit, double price, double cost,
                     const QString& category, const QString& sku, double stock) {
    Product p(translate(name), unit, minorUnits(price, factor));
    p.cost = minorUnits(cost, factor);
    p.category = translate(category);
    p.sku = sku;
    // Set directly, as there are no batches to derive it from.
    p.stock = stock;
    return p;
}

bool skuTaken(const AppData& data, const QString& sku) {
    for (const auto& [id, p] : data.products) {
        if (p->sku == sku) return true;
    }
    return false;
}

// The state of one run, held by shared_ptr in the pending continuation so that it outlives the
// call to addExampleProducts. next is the index of the first example not tried yet; state is
// borrowed, not owned.
struct ExampleRun {
    AppState* state = nullptr;
    std::vector<Product> examples;
    size_t next = 0;
    QPromise<void> promise;

    void fail(std::exception_ptr error) {
        // The exception goes in before finish, since a finished promise takes no further result.
        promise.setException(error);
        promise.finish();
    }
};

// Stores the next example that is not in the catalogue yet and continues once its writes are done.
void storeNext(const std::shared_ptr<ExampleRun>& run) {
    // Goes round again only for skipped examples; once a save has started the function returns,
    // and the continuation comes back for the next one.
    while (run->next < run->examples.size()) {
        Product& example = run->examples[run->next++];
        // Looked up in the current catalogue at each step, and before the move below, after which
        // example.sku can no longer be relied on.
        if (skuTaken(run->state->data(), example.sku)) continue;
        QFuture<void> saved;
        try {
            saved = saveProduct(*run->state, std::move(example));
        } catch (...) {
            // An exception thrown by the call itself ends the run here; one carried by the future
            // is met in the continuation.
            run->fail(std::current_exception());
            return;
        }
        // Taking the QFuture as its parameter lets the continuation run after a failed save too;
        // run->state as the context makes it run in that object's thread.
        saved.then(run->state, [run](QFuture<void> done) {
            try {
                // Does not block, as the future has finished by now; it is called to rethrow a
                // stored exception.
                done.waitForFinished();
            } catch (...) {
                run->fail(std::current_exception());
                return;
            }
            storeNext(run);
        });
        return;
    }
    run->promise.finish();
}

}  // namespace

Product exampleProduct(int64_t factor, const QDate& today, const QString& name, const QString& generic,
                       const QString& strength, const QString& form, int unitsPerPack, double price,
                       double cost, const QString& category, const QString& sku,
                       const std::vector<ExampleBatch>& batches, std::optional<double> loosePrice,
                       bool rxOnly, const QString& barcode) {
    Product p(translate(name), QStringLiteral("pack"), minorUnits(price, factor));
    p.generic = translate(generic);
    p.strength = strength;
    p.form = translate(form);
    p.packSize = unitsPerPack;
    p.cost = minorUnits(cost, factor);
    if (loosePrice) p.loosePrice = minorUnits(*loosePrice, factor);
    p.category = translate(category);
    p.sku = sku;
    p.barcode = barcode;
    p.rxOnly = rxOnly;
    for (const ExampleBatch& b : batches) {
        p.batches.push_back(Batch{b.number, LocalTime::fromDate(today.addDays(b.expiryDays)), b.packs});
    }
    // Must follow the loop, since the stock is worked out from the batches added there.
    p.recomputeStock();
    return p;
}

std::vector<Product> exampleProducts(const Currency& currency, const QDate& today) {
    const int64_t f = currency.factor();
    const QString tablet = QStringLiteral("Tablet");
    const QString capsule = QStringLiteral("Capsule");
    const QString painRelief = QStringLiteral("Pain relief");
    const QString firstAid = QStringLiteral("First aid");
    std::vector<Product> out;
    out.reserve(12);
    out.push_back(exampleProduct(f, today, "Paracetamol 500 mg", "Paracetamol", "500 mg", tablet, 20, 2.5, 1.2,
                                 painRelief, "PCM-500", {{"PC2401", 420, 30}}, 0.15, false, "0000000000116"));
    out.push_back(exampleProduct(f, today, "Ibuprofen 400 mg", "Ibuprofen", "400 mg", tablet, 24, 3.4, 1.6,
                                 painRelief, "IBU-400", {{"IB7731", 45, 6}, {"IB8102", 600, 18}}, 0.18, false,
                                 "0000000000123"));
    // The empty loose price is written out only so that the rxOnly argument after it can be given.
    out.push_back(exampleProduct(f, today, "Amoxicillin 500 mg", "Amoxicillin", "500 mg", capsule, 21, 6.9, 3.8,
                                 "Antibiotics", "AMX-500", {{"AM5520", 300, 14}}, std::nullopt, true,
                                 "0000000000130"));
    out.push_back(exampleProduct(f, today, "Cetirizine 10 mg", "Cetirizine", "10 mg", tablet, 30, 4.2, 1.9,
                                 "Allergy", "CTZ-10", {{"CZ1180", 510, 22}}, 0.2));
    out.push_back(exampleProduct(f, today, "Omeprazole 20 mg", "Omeprazole", "20 mg", capsule, 28, 5.6, 2.7,
                                 "Stomach", "OMP-20", {{"OM3307", 380, 12}}, std::nullopt, true));
    out.push_back(exampleProduct(f, today, "Oral rehydration salts", "Oral rehydration salts", "20.5 g", "Sachet",
                                 10, 3.0, 1.4, "Stomach", "ORS-10", {{"OR0912", 700, 25}}, 0.35));
    out.push_back(exampleProduct(f, today, "Cough syrup 100 ml", "Dextromethorphan", "15 mg/5 ml", "Syrup", 1, 4.8,
                                 2.3, "Cough and cold", "CGH-100", {{"CS4471", 260, 9}}));
    // The -3 dates the first batch before today: with today at 10 March it expired on 7 March,
    // while the second has 450 days left.
    out.push_back(exampleProduct(f, today, "Metformin 500 mg", "Metformin", "500 mg", tablet, 30, 3.9, 1.7,
                                 "Diabetes", "MET-500", {{"MF2290", -3, 2}, {"MF2415", 450, 16}}, std::nullopt,
                                 true));
    out.push_back(exampleProduct(f, today, "Vitamin C 500 mg", "Ascorbic acid", "500 mg", tablet, 30, 3.2, 1.3,
                                 "Vitamins", "VTC-500", {{"VC6610", 540, 20}}));
    out.push_back(exampleProduct(f, today, "Antiseptic cream 30 g", "Chlorhexidine", "1%", "Cream", 1, 2.9, 1.2,
                                 firstAid, "ASC-30", {{"AC7701", 800, 11}}));
    out.push_back(plainExample(f, "Adhesive bandages (20)", "pack", 2.2, 0.9, firstAid, "BND-20", 15));
    out.push_back(plainExample(f, "Digital thermometer", "pc", 8.5, 4.5, firstAid, "THR-01", 4));
    return out;
}

QFuture<void> addExampleProducts(AppState& state) {
    auto run = std::make_shared<ExampleRun>();
    run->state = &state;
    run->examples = exampleProducts(state.data().settings.currency, state.now().date());
    // Started, and its future taken, before storeNext, which finishes the promise at once when
    // every SKU is already in the catalogue.
    run->promise.start();
    QFuture<void> future = run->promise.future();
    storeNext(run);
    return future;
}

}  // namespace calvera
