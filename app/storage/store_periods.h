#pragma once
// The periods of the period documents (a day of sales, a month of moves, a year of ledger entries)
// and which document a record of such a list is written into.

#include "records/json.h"
#include "records/local_time.h"
#include "storage/document_names.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>

namespace calvera::store {

// A record that a period document holds although its time lies in another period stays with the
// document it was read from: storedIn names that document's key, the saver of that period writes
// it back there and the saver of the record's own period leaves it out. So a save never drops a
// record it has read, and no record moves from one document to another.

// One day ("YYYY-MM-DD"), month ("YYYY-MM") or year ("YYYY") of the period documents.
struct Period {
    QString key;
    int year = 0;
    int month = 0;  // 0 for a year
    int day = 0;    // 0 for a month or a year
    bool valid = false;  // false for a key that no time gives: it holds no time

    bool holds(const LocalTime& t) const {
        return valid && t.year() == year && (month == 0 || t.month() == month) && (day == 0 || t.day() == day);
    }

    static Period dayOf(const LocalTime& t) { return {t.dayKey(), t.year(), t.month(), t.day(), true}; }
    static Period monthOf(const LocalTime& t) { return {t.monthKey(), t.year(), t.month(), 0, true}; }
    static Period yearOf(const LocalTime& t) { return {yearKey(t), t.year(), 0, 0, true}; }

    // The period of a document's key, as the keys of record times are made.
    static Period ofDayKey(const QString& key) {
        const QDate d = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
        return checked(key, d.isValid() ? dayOf(LocalTime::fromDate(d)) : Period{});
    }
    static Period ofMonthKey(const QString& key) {
        const QDate d = QDate::fromString(key + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
        return checked(key, d.isValid() ? monthOf(LocalTime::fromDate(d)) : Period{});
    }
    static Period ofYearKey(const QString& key) {
        bool ok = false;
        const int year = key.toInt(&ok);
        return checked(key, ok ? yearOf(LocalTime::fromParts(year, 1, 1)) : Period{});
    }

private:
    static Period checked(const QString& key, Period p) {
        if (p.key != key) p = Period{};
        p.key = key;
        return p;
    }
};

// Whether the record is written into the period's document.
template <typename R>
bool writtenIn(const R& r, const Period& period) {
    return r.storedIn.isEmpty() ? period.holds(r.time) : r.storedIn == period.key;
}

// The reader of the records of a period document: a record whose time lies outside the period
// is marked as stored in it.
template <typename R>
auto periodRecords(Period period) {
    return [period](const JsonObject& o) {
        R r = R::fromJson(o);
        if (!period.holds(r.time)) r.storedIn = period.key;
        return r;
    };
}

// The keys not yet loaded (each once), now marked as loaded.
QStringList markNew(QSet<QString>& loaded, const QStringList& keys);

}  // namespace calvera::store
