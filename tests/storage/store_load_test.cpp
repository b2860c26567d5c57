#include "storage/store_load.h"

#include "storage/data_folder.h"
#include "storage/document_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <new>
#include <optional>
#include <string>

namespace calvera::store {
namespace {

// A reader that fails as a read does when memory runs out while parsing.
std::optional<JsonDocument> outOfMemory(const QString&) { throw std::bad_alloc(); }

// The error a load raises, as text; empty when it raises none.
template <typename Load>
std::string failureOf(Load load) {
    try {
        load();
    } catch (const StorageError& e) {
        return e.what();
    }
    return {};
}

// A document whose read throws is never taken as missing: its load fails, naming it, so that no
// save replaces what could not be read.
TEST(StoreLoad, ADocumentWhoseReadThrowsFailsItsLoad) {
    auto reader = outOfMemory;
    TaskGroup group;
    DocLoad settings;
    ListLoad<Supplier> suppliers;
    NumberLoad numbers;
    scheduleDoc(group, reader, QStringLiteral("settings.json"), settings);
    scheduleList(group, reader, QStringLiteral("suppliers.json"), suppliers, &Supplier::fromJson);
    scheduleNumbers(group, reader, QStringLiteral("sales-2025-06-01.json"), numbers);
    group.run();
    EXPECT_EQ(failureOf([&] { settings.root(); }), "settings.json could not be read: out of memory");
    EXPECT_EQ(failureOf([&] { suppliers.take(); }), "suppliers.json could not be read: out of memory");
    EXPECT_EQ(failureOf([&] {
                  if (numbers.error) std::rethrow_exception(numbers.error);
              }),
              "sales-2025-06-01.json could not be read: out of memory");
    EXPECT_EQ(failureOf([&] { readDoc(reader, QStringLiteral("days.json")).root(); }),
              "days.json could not be read: out of memory");
}

// A period whose document could not be read stays unloaded (and the list unchanged), so the saver
// of that period reads it again before writing rather than replacing it with what memory holds.
TEST(StoreLoad, APeriodWhoseReadFailedStaysUnloaded) {
    const std::string day = R"([{"ref":"m1","time":"2025-06-02T12:00:00.000"}])";
    bool fail = true;
    auto reader = [&](const QString& name) -> std::optional<JsonDocument> {
        if (fail && name == QStringLiteral("moves-2025-06.json")) throw std::bad_alloc();
        return JsonDocument::parse(std::string_view(day));
    };
    QSet<QString> loaded{QStringLiteral("2025-04")};
    std::vector<StockMove> moves;
    auto merge = [&](std::deque<ListLoad<StockMove>>& loads) { mergePeriods(moves, loads); };
    const QStringList months = {QStringLiteral("2025-05"), QStringLiteral("2025-06")};
    EXPECT_EQ(failureOf([&] { loadPeriodDocuments<StockMove>(loaded, months, reader, movesName, &Period::ofMonthKey, merge); }),
              "moves-2025-06.json could not be read: out of memory");
    EXPECT_EQ(loaded, QSet<QString>{QStringLiteral("2025-04")});
    EXPECT_TRUE(moves.empty());

    fail = false;
    loadPeriodDocuments<StockMove>(loaded, months, reader, movesName, &Period::ofMonthKey, merge);
    EXPECT_EQ(loaded, (QSet<QString>{QStringLiteral("2025-04"), QStringLiteral("2025-05"), QStringLiteral("2025-06")}));
    EXPECT_EQ(moves.size(), 2u);
}

TEST(StoreLoad, NumbersCountOnlyInTheFormTheCountersGive) {
    struct Case {
        const char* number;
        int64_t sale, refund;
    } cases[] = {
        {"S-000042", 42, 0},
        {"R-000007", 0, 7},
        {"S-1234567", 1234567, 0},
        {"S-9223372036854775807", INT64_MAX, 0},
        {"S-9223372036854775808", 0, 0},  // past what a counter holds
        {"S-", 0, 0},
        {"S-12a", 0, 0},
        {"S--5", 0, 0},
        {"s-000005", 0, 0},
        {"X-000005", 0, 0},
        {"S 000005", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        NumberHighs utf16, utf8;
        utf16.add(QStringView(QString::fromLatin1(c.number)));
        utf8.add(std::string_view(c.number));
        for (const NumberHighs& h : {utf16, utf8}) {
            EXPECT_EQ(h.high[0], c.sale);
            EXPECT_EQ(h.high[1], c.refund);
        }
    }
}

TEST(StoreLoad, SalesDocumentsAreFoundByTheirFileNames) {
    struct Case {
        const char* file;
        const char* day;
    } cases[] = {
        {"sales-2025-03-07.json.json", "2025-03-07"},
        {"sales-2024-02-29.json.json", "2024-02-29"},
        {"sales-2025-02-29.json.json", ""},  // no such day
        {"sales-2025-03-07.json", ""},
        {"sales-2025-03-07.json.json.tmp", ""},
        {"sales-2025-03-07.json.json.damaged-20250307-101500", ""},
        {"moves-2025-03.json.json", ""},
        {"sales-2025-3-7.json.json", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(salesDayOfFile(QString::fromLatin1(c.file)), QString::fromLatin1(c.day)) << c.file;
}

}  // namespace
}  // namespace calvera::store
