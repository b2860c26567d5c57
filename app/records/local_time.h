#pragma once
// A local wall-clock date-time without a zone, with microsecond resolution, as every record stores
// its times. QDateTime keeps only milliseconds, so the fields are held here directly.

#include <QDate>
#include <QDateTime>
#include <QString>

#include <compare>
#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calvera {

class LocalTime {
public:
    // The start of the Unix epoch shown in local time (the fallback for unreadable times).
    LocalTime();
    static LocalTime epoch();
    // Fields as given; the caller keeps them in range (month 1-12, hour 0-23, micro 0-999999...).
    static LocalTime fromParts(int year, int month, int day, int hour = 0, int minute = 0,
                               int second = 0, int micro = 0);
    static LocalTime fromDate(const QDate& d) { return fromParts(d.year(), d.month(), d.day()); }
    // A QDateTime (converted to local time) plus extra microseconds within its millisecond.
    static LocalTime fromQDateTime(const QDateTime& dt, int microWithinMilli = 0);
    static LocalTime now();

    // Reads YYYY-MM-DD, or YYYY-MM-DDTHH:MM[:SS[.fraction]] with an optional zone (Z or +hh:mm),
    // which is converted to local time. Gives nothing for any other text, an impossible date, and
    // a zoned time whose local time falls outside the years 1 to 9999; so every time it gives is
    // written by toIso as a text that reads back as the same time.
    static std::optional<LocalTime> parse(std::string_view text);
    static std::optional<LocalTime> parse(const QString& text);

    int year() const { return year_; }
    int month() const { return month_; }
    int day() const { return day_; }
    int hour() const { return hour_; }
    int minute() const { return minute_; }
    int second() const { return second_; }
    int micro() const { return micro_; }  // 0..999999 within the second

    QDate date() const { return QDate(year_, month_, day_); }
    // The same wall-clock time as a local QDateTime (milliseconds only).
    QDateTime toQDateTime() const;
    // Microseconds since the Unix epoch of this local time (instant arithmetic).
    int64_t toEpochMicros() const;
    static LocalTime fromEpochMicros(int64_t us);

    // Instant arithmetic (a day is 86,400 s here): the local time that many seconds later.
    LocalTime addSecs(int64_t secs) const;
    // Calendar arithmetic: same wall-clock time, days later on the local calendar.
    LocalTime addDays(int days) const;
    // Local midnight of this time's day.
    LocalTime startOfDay() const { return fromParts(year_, month_, day_); }

    // YYYY-MM-DDTHH:MM:SS.mmm, plus three more digits when the microseconds are not 0.
    QString toIso() const;
    void appendIso(std::string& out) const;
    QString dayKey() const;    // YYYY-MM-DD
    QString monthKey() const;  // YYYY-MM

    auto operator<=>(const LocalTime& o) const = default;
    bool operator==(const LocalTime& o) const = default;

private:
    struct Raw {};
    explicit LocalTime(Raw) {}
    // Field order gives the chronological order of wall-clock times.
    int year_ = 1970, month_ = 1, day_ = 1, hour_ = 0, minute_ = 0, second_ = 0, micro_ = 0;
};

// A function that gives the current local time; injected so tests can fix "now".
using Clock = std::function<LocalTime()>;

}  // namespace calvera
