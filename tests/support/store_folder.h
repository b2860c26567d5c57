#pragma once
// A data folder in a temporary directory with its store, for tests of the store itself, and the
// raw files of its documents (named without ".json", as the store names them).

#include "records/app_data.h"
#include "storage/data_folder.h"
#include "storage/json_store.h"
#include "support/data_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace calvera::test {

struct StoreFolder {
    QTemporaryDir tmp;
    QString base = tmp.path();  // where the data folder "calvera" is
    DataFolder folder{QStringLiteral("calvera"), base};
    std::unique_ptr<JsonStore> store = std::make_unique<JsonStore>(folder);

    // The data folder and its store under another directory (which outlives them).
    void moveTo(const QString& directory) {
        store.reset();
        base = directory;
        folder = DataFolder(QStringLiteral("calvera"), base);
        store = std::make_unique<JsonStore>(folder);
    }

    QString dir() const { return base + QStringLiteral("/calvera"); }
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

}  // namespace calvera::test
