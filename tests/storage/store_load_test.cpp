#include "storage/store_load.h"

#include "storage/data_folder.h"
#include "storage/document_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    auto numbersOf = [&](const QString& name) { return highestNumbers(reader(name)->root()); };
    scheduleNumbers(group, numbersOf, QStringLiteral("sales-2025-06-01.json"), numbers);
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
    auto damaged = [](const QString& name) { ADD_FAILURE() << name.toStdString(); };
    const QStringList months = {QStringLiteral("2025-05"), QStringLiteral("2025-06")};
    EXPECT_EQ(failureOf([&] { loadPeriodDocuments<StockMove>(loaded, months, reader, movesName, &Period::ofMonthKey, merge, damaged); }),
              "moves-2025-06.json could not be read: out of memory");
    EXPECT_EQ(loaded, QSet<QString>{QStringLiteral("2025-04")});
    EXPECT_TRUE(moves.empty());

    fail = false;
    loadPeriodDocuments<StockMove>(loaded, months, reader, movesName, &Period::ofMonthKey, merge, damaged);
    EXPECT_EQ(loaded, (QSet<QString>{QStringLiteral("2025-04"), QStringLiteral("2025-05"), QStringLiteral("2025-06")}));
    EXPECT_EQ(moves.size(), 2u);
}

TEST(StoreLoad, NumbersCountOnlyInTheFormTheCountersGive) {
    struct Case {
        const char* number;
        int64_t sale, refund;
        bool uncountable = false;
    } cases[] = {
        {"S-000042", 42, 0},
        {"R-000007", 0, 7},
        {"S-1234567", 1234567, 0},
        {"S-999999999999", 999999999999, 0},
        {"S-0000999999999999", 999999999999, 0},
        // Past any count a shop reaches: counting on from it would soon stop every sale.
        {"S-1000000000000", 0, 0, true},
        {"S-9223372036854775807", 0, 0, true},
        {"R-99999999999999999999999", 0, 0, true},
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
            EXPECT_EQ(h.uncountable, c.uncountable);
        }
    }
}

// A damaged document still shows the numbers it gave: they are read from its text.
TEST(StoreLoad, NumbersAreReadFromTextThatIsNotJson) {
    struct Case {
        const char* text;
        bool counterKeys;
        int64_t sale, refund;
        bool uncountable = false;
    } cases[] = {
        {R"([{"id":"a","number":"S-000040"},{"id":"b","number":"R-000002"},{"id":"c","number":"S-0000)", false, 40, 2},
        {R"(xx "S-000007" "S-00009" "R-12" "S-5x" S-000099 "S-000098)", false, 9, 12},
        {R"("S-1000000000000")", false, 0, 0, true},
        {R"({"sale":42,"refund":)", true, 42, 0},
        {R"({ "sale" : 17 , "refund":3})", true, 17, 3},
        {R"({"sale":42,"refund":3})", false, 0, 0},
        {R"({"sale":1e300,"refund":-4})", true, 0, 0, true},
        {R"({"sale":9223372036854775807})", true, 0, 0, true},
        {R"({"sale":5.5})", true, 0, 0, true},
        {"", true, 0, 0},
        {"\"", true, 0, 0},
        {"\"S-", false, 0, 0},
        {"\"sale\":", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const NumberHighs h = numbersInText(c.text, c.counterKeys);
        EXPECT_EQ(h.high[0], c.sale);
        EXPECT_EQ(h.high[1], c.refund);
        EXPECT_EQ(h.uncountable, c.uncountable);
    }
}

TEST(StoreLoad, OnlyWholeCountsFromZeroToTwelveDigitsAreCountable) {
    struct Case {
        const char* json;
        bool countable;
    } cases[] = {
        {"0", true},          {"42", true},     {"999999999999", true}, {"41.9", true},
        {"1000000000000", false}, {"-1", false}, {"1e300", false},      {"9223372036854775807", false},
        {"-0.5", false},      {"\"5\"", false}, {"null", false},       {"true", false},
    };
    for (const Case& c : cases) {
        const std::optional<JsonDocument> doc = JsonDocument::parse(std::string_view(c.json));
        ASSERT_TRUE(doc) << c.json;
        EXPECT_EQ(isCountable(doc->root()), c.countable) << c.json;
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


// Resident memory of this process from /proc (Linux): the peak since the last reset, or -1.
int64_t peakResident() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    int64_t kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtoll(line + 6, nullptr, 10);
    std::fclose(f);
    return kb < 0 ? -1 : kb * 1024;
}

bool resetPeakResident() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool done = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && done;
}

// A list over the cap once written stops being read there, and takes no room for the records it
// never read: 8 MiB of "{}" as a day's sales is 2.8 million elements, and a place for each (the
// size of a sale) took over a gigabyte before any was read. Its load now takes the parsed document
// and a few chunks of sales (about 190 MB in a release build).
TEST(StoreLoad, AListOverTheCapTakesNoRoomForTheRecordsItDoesNotRead) {
    std::string text = "[{}";
    text.reserve(size_t(kDocumentCap));
    while (text.size() + 4 <= size_t(kDocumentCap)) text += ",{}";
    text += ']';
    auto reader = [&](const QString&) { return JsonDocument::parse(std::string_view(text)); };
    if (!resetPeakResident() || peakResident() < 0) GTEST_SKIP() << "no resident memory figures here";
    const int64_t before = peakResident();
    {
        TaskGroup group;
        ListLoad<Sale> sales;
        scheduleList(group, reader, QStringLiteral("sales-2025-06-30.json"), sales,
                     periodRecords<Sale>(Period::ofDayKey(QStringLiteral("2025-06-30"))));
        group.run();
        EXPECT_TRUE(sales.overCap());
        sales.check();
        EXPECT_TRUE(sales.records.empty());
    }
    // Well under the gigabyte of the places, with room for a sanitizer's own memory.
    EXPECT_LT(peakResident() - before, int64_t(512) << 20);
}

}  // namespace
}  // namespace calvera::store
