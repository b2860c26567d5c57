/*
 * Fills the product list with n made-up products, drawn from fixed word lists by a generator with
 * a constant seed. All draws come from one sequence, so adding or removing one shifts the values
 * of everything drawn after it. Expiry dates are counted from the given day, and a product without
 * batches gets a drawn stock instead of a computed one.
 */
#pragma once
// A pharmacy's catalogue for the benchmarks that drive screens over many products.

#include "records/app_data.h"
#include "records/local_time.h"

#include <array>
#include <memory>
#include <random>

namespace calvera::bench {

// A pharmacy's catalogue: brand and generic names with strengths and forms, SKUs, barcodes on
// most products, categories, batches with expiry dates, loose prices on some, a few hidden.
inline void fillCatalogue(AppData& data, size_t n, const LocalTime& today) {
    static const std::array<const char*, 24> generics{
        "Paracetamol", "Ibuprofen", "Amoxicillin", "Metformin", "Atorvastatin", "Omeprazole",
        "Amlodipine", "Losartan", "Cetirizine", "Loratadine", "Azithromycin", "Ciprofloxacin",
        "Doxycycline", "Salbutamol", "Prednisolone", "Diclofenac", "Naproxen", "Simvastatin",
        "Levothyroxine", "Pantoprazole", "Montelukast", "Fluconazole", "Vitamin D3", "Folic acid"};
    static const std::array<const char*, 10> brands{"Calpol", "Nurofen", "Amoxil", "Glucophage", "Lipitor",
                                                    "Losec", "Norvasc", "Zyrtec", "Clarityn", "Ventolin"};
    static const std::array<const char*, 6> forms{"Tablet", "Capsule", "Syrup", "Cream", "Drops", "Sachet"};
    static const std::array<const char*, 6> strengths{"500 mg", "250 mg", "400 mg", "20 mg", "10 mg", "1 g"};
    static const std::array<const char*, 8> categories{"Pain relief", "Antibiotics", "Diabetes", "Heart",
                                                       "Allergy", "Stomach", "Vitamins", "Breathing"};
    std::mt19937_64 rng(20250603);
    auto pick = [&rng](auto& arr) { return arr[rng() % arr.size()]; };
    data.products.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const char* generic = pick(generics);
        QString name = QString::fromUtf8(rng() % 3 == 0 ? pick(brands) : generic);
        name += QLatin1Char(' ') + QString::fromUtf8(pick(strengths)) + QLatin1Char(' ') +
                QString::fromUtf8(pick(forms));
        auto p = std::make_shared<Product>(name, QStringLiteral("box"), Money(50 + rng() % 30000));
        // The index keeps SKUs apart where generics repeat: Paracetamol at i = 0 gives PAR-10000.
        p->sku = QString::fromLatin1(generic).left(3).toUpper() + QLatin1Char('-') + QString::number(10000 + i);
        // Three products in four get a barcode of 13 digits; i = 7 gives 8901000000007.
        if (rng() % 4 != 0) p->barcode = QStringLiteral("890%1").arg(qulonglong(1000000000ULL + i), 10, 10, QLatin1Char('0'));
        p->category = QString::fromUtf8(pick(categories));
        p->generic = QString::fromUtf8(generic);
        p->strength = QString::fromUtf8(pick(strengths));
        p->form = QString::fromUtf8(pick(forms));
        p->cost = p->price * 6 / 10;
        p->packSize = rng() % 3 == 0 ? 10 : 1;
        // Loose units cost more than their share of a pack: a pack of 10 at 800 sells loose at 100
        // each, 1000 for all ten.
        if (p->packSize > 1) p->loosePrice = p->price / 8;
        p->rxOnly = rng() % 5 == 0;
        // The bound is drawn again at each check: a first batch comes with chance 2/3, a second
        // then with 1/3, and a third never, since 2 < 2 fails. Expiry runs from 30 days before
        // today to 669 after, so some batches have already expired.
        for (int b = 0; b < int(rng() % 3); ++b)
            p->batches.push_back(Batch{QStringLiteral("B%1-%2").arg(i).arg(b),
                                       today.addDays(int(rng() % 700) - 30), double(1 + rng() % 40)});
        // Quarter units, from 0 to 99.75.
        if (p->batches.empty()) p->stock = double(rng() % 400) / 4.0;
        else p->recomputeStock();
        p->active = rng() % 50 != 0;
        data.products.insertOrAssign(p->id, p);
    }
}

}  // namespace calvera::bench
