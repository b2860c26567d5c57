#pragma once
// A data folder in a temporary directory with its store, for tests of the store itself, and the
// raw files of its documents (named without ".json", as the store names them).

#include "records/app_data.h"
#include "storage/data_folder.h"
#include "storage/json_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace calvera::test {

struct StoreFolder {
    QTemporaryDir tmp;
    DataFolder folder{QStringLiteral("calvera"), tmp.path()};
    std::unique_ptr<JsonStore> store = std::make_unique<JsonStore>(folder);

    QString dir() const { return tmp.path() + QStringLiteral("/calvera"); }
    QString fileOf(const QString& doc) const { return dir() + QLatin1Char('/') + doc + QStringLiteral(".json"); }
    // Writes bytes as the document's file, as if an earlier run had left them.
    void put(const QString& doc, const QByteArray& bytes) const {
        ASSERT_TRUE(QDir().mkpath(dir()));
        QFile f(fileOf(doc));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // The document's file as stored, empty when there is none.
    QByteArray get(const QString& doc) const {
        QFile f(fileOf(doc));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A new store over the same folder, as at the next start of the program.
    void reopen() {
        store.reset();
        store = std::make_unique<JsonStore>(folder);
    }
};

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
