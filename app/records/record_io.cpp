/*
 * Converts between stored JSON values and the enumerations, times and texts that records hold.
 * Reading is lenient: a value of the wrong type or with an unknown name gives a fallback or
 * nothing. An enumeration value is its index in its name table, so writing indexes the table and
 * the lookups by name search it. Short texts that repeat go through a cache of the calling thread,
 * and money sums stop at the int64 bounds.
 */
#include "records/record_io.h"

#include <limits>

namespace calvera {

namespace {

// Each table follows the declared order of its enumeration, because enumName uses the value as the
// index and fromName turns the index back into a value. A new enumeration value needs its name at
// the same position: PayMethod::mobile is 2, and so is the index of "mobile".
constexpr std::array<std::string_view, 2> kTaxModeNames{"inclusive", "exclusive"};
constexpr std::array<std::string_view, 5> kPayMethodNames{"cash", "card", "mobile", "credit",
                                                          "other"};
constexpr std::array<std::string_view, 2> kSaleKindNames{"sale", "refund"};
constexpr std::array<std::string_view, 6> kMoveReasonNames{"sale",   "refund", "receive",
                                                           "adjust", "count",  "expired"};

template <typename E, size_t N>
std::optional<E> fromName(const std::array<std::string_view, N>& names, std::string_view name) {
    // The index found is cast to E, so the same name can mean different numbers: "sale" is 0 in
    // both tables that have it, but "count" is 4 only in kMoveReasonNames.
    for (size_t i = 0; i < N; ++i)
        if (names[i] == name) return E(i);
    return std::nullopt;
}

template <typename E, size_t N>
std::optional<E> fromValue(const std::array<std::string_view, N>& names, const JsonValue& v) {
    if (!v.isText()) return std::nullopt;
    return fromName<E>(names, v.textView());
}

QString dotted(const char* type, std::string_view name) {
    // A string_view need not end in a zero byte, so the size goes along with the pointer.
    return QString::fromLatin1(type) + QLatin1Char('.') +
           QString::fromLatin1(name.data(), qsizetype(name.size()));
}

}  // namespace

std::string_view enumName(TaxMode v) { return kTaxModeNames[size_t(v)]; }
std::string_view enumName(PayMethod v) { return kPayMethodNames[size_t(v)]; }
std::string_view enumName(SaleKind v) { return kSaleKindNames[size_t(v)]; }
std::string_view enumName(MoveReason v) { return kMoveReasonNames[size_t(v)]; }

QString enumText(TaxMode v) { return dotted("TaxMode", enumName(v)); }
QString enumText(PayMethod v) { return dotted("PayMethod", enumName(v)); }
QString enumText(SaleKind v) { return dotted("SaleKind", enumName(v)); }
QString enumText(MoveReason v) { return dotted("MoveReason", enumName(v)); }

std::optional<TaxMode> taxModeFromName(std::string_view n) { return fromName<TaxMode>(kTaxModeNames, n); }
std::optional<PayMethod> payMethodFromName(std::string_view n) {
    return fromName<PayMethod>(kPayMethodNames, n);
}
std::optional<SaleKind> saleKindFromName(std::string_view n) {
    return fromName<SaleKind>(kSaleKindNames, n);
}
std::optional<MoveReason> moveReasonFromName(std::string_view n) {
    return fromName<MoveReason>(kMoveReasonNames, n);
}

TaxMode readTaxMode(const JsonValue& v) {
    // Only the name that differs from the fallback is tested; "exclusive", an unknown word and a
    // number all take the other branch.
    return v.isText() && v.textView() == "inclusive" ? TaxMode::inclusive : TaxMode::exclusive;
}
SaleKind readSaleKind(const JsonValue& v) {
    return v.isText() && v.textView() == "refund" ? SaleKind::refund : SaleKind::sale;
}
MoveReason readMoveReason(const JsonValue& v) {
    return fromValue<MoveReason>(kMoveReasonNames, v).value_or(MoveReason::adjust);
}
PayMethod readPayMethod(const JsonValue& v, PayMethod fallback) {
    return fromValue<PayMethod>(kPayMethodNames, v).value_or(fallback);
}

QString payMethodLabel(PayMethod m) {
    switch (m) {
    case PayMethod::cash: return QStringLiteral("Cash");
    case PayMethod::card: return QStringLiteral("Card");
    case PayMethod::mobile: return QStringLiteral("Mobile wallet");
    case PayMethod::credit: return QStringLiteral("Customer account");
    case PayMethod::other: break;
    }
    return QStringLiteral("Other");
}

namespace recordio {

namespace {

// A small direct-mapped cache of recently read texts, one per thread. A slot holds the UTF-8
// bytes and the QString made from them; a miss replaces the slot.
struct TextCache {
    static constexpr size_t kSlots = 512;
    static constexpr size_t kMaxBytes = 48;
    struct Slot {
        std::string bytes;
        QString text;
    };
    std::array<Slot, kSlots> slots;
};

}  // namespace

QString readSharedText(const JsonValue& v) {
    if (!v.isText()) return asText(v);
    const std::string_view raw = v.textView();
    // The limit counts UTF-8 bytes, not characters: a text of 48 bytes is cached, one of 49 is
    // converted each time.
    if (raw.empty() || raw.size() > TextCache::kMaxBytes) return v.text();
    // The facade marks lone surrogates with plane-16 characters (lead byte F4) whose meaning
    // depends on the document; such texts are never shared.
    if (raw.find('\xF4') != std::string_view::npos) return v.text();
    // One cache per thread needs no lock. QString shares its data by reference count, so texts
    // handed out earlier stay valid when their slot is replaced.
    thread_local TextCache cache;
    TextCache::Slot& slot = cache.slots[std::hash<std::string_view>{}(raw) % TextCache::kSlots];
    // The hash only picks the slot; the full bytes decide. Two texts that fall on one slot replace
    // each other but are never mistaken for one another.
    if (slot.bytes != raw) {
        slot.bytes.assign(raw);
        slot.text = v.text();
    }
    return slot.text;
}

LocalTime readTime(const JsonValue& v) {
    if (v.isText())
        if (auto t = parseDateOrNull(v.textView())) return *t;
    return LocalTime::epoch();
}

std::optional<LocalTime> readOptionalTime(const JsonValue& v) {
    // Only a text can hold an ISO date; any other value (a number, a word) is unreadable.
    if (!v.isText()) return std::nullopt;
    return parseDateOrNull(v.textView());
}

void writeTime(JsonWriter& w, std::string_view key, const LocalTime& t) {
    std::string s;
    s.reserve(32);
    s.push_back('"');
    t.appendIso(s);
    s.push_back('"');
    w.key(key);
    // The quotes are already in s and nothing is escaped here, which relies on appendIso giving
    // only plain ISO characters.
    w.raw(s);
}

void writeTimeOrNull(JsonWriter& w, std::string_view key, const std::optional<LocalTime>& t) {
    if (t) {
        writeTime(w, key, *t);
    } else {
        w.key(key);
        w.null();
    }
}

void writeDateOrNull(JsonWriter& w, std::string_view key, const std::optional<LocalTime>& d) {
    w.key(key);
    if (!d) {
        w.null();
        return;
    }
    const int y = d->year(), m = d->month(), day = d->day();
    // The digit arithmetic below holds for four-digit years only: 12345 / 1000 is 12, which is no
    // single digit.
    if (y < 0 || y > 9999) {
        w.text(formatIsoDate(*d));
        return;
    }
    // "YYYY-MM-DD" straight from the fields: the same text as formatIsoDate, without the
    // calendar conversions (one per batch in the products document).
    char buf[12] = {'"',
                    char('0' + y / 1000),
                    char('0' + y / 100 % 10),
                    char('0' + y / 10 % 10),
                    char('0' + y % 10),
                    '-',
                    char('0' + m / 10),
                    char('0' + m % 10),
                    '-',
                    char('0' + day / 10),
                    char('0' + day % 10),
                    '"'};
    // The buffer has no terminating zero, so its size of 12 is passed: eight digits, two hyphens
    // and two quotes.
    w.raw(std::string_view(buf, sizeof buf));
}

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    // A sum overflows only when both operands have the same sign, so the sign of b alone tells
    // which bound was passed.
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

int64_t saturatingSub(int64_t a, int64_t b) {
    int64_t r;
    // A difference overflows only when the signs differ: with b negative the result went over the
    // top, so max - (-1) gives max, and min - 1 gives min.
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

}  // namespace recordio
}  // namespace calvera
