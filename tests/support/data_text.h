#pragma once
// A text of every record of an AppData, for comparing whole data sets in tests and benchmarks.

#include "records/app_data.h"

#include <string>

namespace calvera::test {

// Every record of an AppData as JSON, with the ids of the keyed lists, in order: equal texts mean
// equal data.
inline std::string dataText(const AppData& d) {
    std::string out = d.settings.toJson();
    for (const auto& [id, p] : d.products) out += id.toStdString() + p->toJson();
    for (const auto& [id, c] : d.customers) out += id.toStdString() + c->toJson();
    for (const auto& [id, s] : d.suppliers) out += id.toStdString() + s.toJson();
    for (const auto& [k, v] : d.counters) out += k.toStdString() + '=' + std::to_string(v) + ';';
    for (const Sale& s : d.sales) out += s.toJson();
    for (const StockMove& m : d.moves) out += m.toJson();
    for (const LedgerEntry& e : d.entries) out += e.toJson();
    for (const Shift& s : d.shifts) out += s.toJson();
    for (const Cart& c : d.held) out += c.toJson();
    return out;
}

}  // namespace calvera::test
