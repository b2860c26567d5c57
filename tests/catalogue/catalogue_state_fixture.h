#pragma once
// An AppState over a real data folder in a temporary directory, with a fixed clock, and helpers to
// wait for its writes and read back what reached the disk.

#include "frame/app_state.h"
#include "frame/translations.h"
#include "records/json.h"
#include "storage/json_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <ostream>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace calvera::catalogue_test {

// Runs the event loop until f has finished (at most 20 s); gives its failure, or null.
inline std::exception_ptr settle(QFuture<void> f) {
    QElapsedTimer timer;
    timer.start();
    while (!f.isFinished() && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!f.isFinished()) return std::make_exception_ptr(std::runtime_error("still running"));
    try {
        f.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The untranslated text of an AppError, "" when error is null, the type's what() otherwise.
inline QString errorText(std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
}

class StateTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    LocalTime now = LocalTime::fromParts(2025, 6, 1, 10, 0);
    std::unique_ptr<AppState> state;
    int notifications = 0;

    void SetUp() override { start(); }
    void TearDown() override { state.reset(); }

    // A new AppState over the folder, loaded as at the program's start.
    void start() {
        state.reset();
        state = std::make_unique<AppState>(
            std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), tmp.path())), [this] { return now; });
        QObject::connect(state.get(), &AppState::changed, [this] { ++notifications; });
        state->load();
        setLanguage(QStringLiteral("en"));
        notifications = 0;
    }

    AppData& data() { return state->data(); }
    QString dir() const { return tmp.path() + QStringLiteral("/calvera"); }
    QString fileOf(const QString& doc) const { return dir() + u'/' + doc + QStringLiteral(".json"); }

    // A folder where the document's file belongs makes its writes fail.
    void block(const QString& doc) { ASSERT_TRUE(QDir().mkpath(fileOf(doc))); }
    void unblock(const QString& doc) { ASSERT_TRUE(QDir(fileOf(doc)).removeRecursively()); }

    void put(const QString& doc, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(dir()));
        QFile f(fileOf(doc));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // The records of a stored list document, read back through their readers.
    template <typename R>
    std::vector<R> stored(const QString& doc) {
        state->store().drain();
        std::vector<R> out;
        QFile f(fileOf(doc));
        if (!f.open(QIODevice::ReadOnly)) return out;
        auto parsed = JsonDocument::parse(f.readAll());
        if (!parsed) return out;
        for (const JsonObject& o : JsonStore::asMapList(parsed->root())) out.push_back(R::fromJson(o));
        return out;
    }
    std::vector<Product> storedProducts() { return stored<Product>(QStringLiteral("products.json")); }
    std::vector<StockMove> storedMoves() { return stored<StockMove>(QStringLiteral("moves-") + now.monthKey() + QStringLiteral(".json")); }
};

}  // namespace calvera::catalogue_test
