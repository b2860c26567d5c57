#pragma once
// What the record readers and writers share: the enumeration types with their JSON names,
// the type error of the strict readers, and the small conversions every record uses.

#include "records/json.h"
#include "records/json_writer.h"
#include "records/local_time.h"
#include "records/values.h"

#include <QString>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace calvera {

// Raised by the strict readers (currency, held carts) for a value of the wrong JSON type; it makes
// the whole load fail.
class JsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TaxMode { inclusive, exclusive };
enum class PayMethod { cash, card, mobile, credit, other };
enum class SaleKind { sale, refund };
enum class MoveReason { sale, refund, receive, adjust, count, expired };

// Values in declared order (the order the readers search and the interface lists them).
inline constexpr std::array<PayMethod, 5> kPayMethods{PayMethod::cash, PayMethod::card,
                                                      PayMethod::mobile, PayMethod::credit,
                                                      PayMethod::other};
inline constexpr std::array<MoveReason, 6> kMoveReasons{
    MoveReason::sale,   MoveReason::refund, MoveReason::receive,
    MoveReason::adjust, MoveReason::count,  MoveReason::expired};

// The stored value names.
std::string_view enumName(TaxMode v);
std::string_view enumName(PayMethod v);
std::string_view enumName(SaleKind v);
std::string_view enumName(MoveReason v);

// "Type.value", such as "PayMethod.cash".
QString enumText(TaxMode v);
QString enumText(PayMethod v);
QString enumText(SaleKind v);
QString enumText(MoveReason v);

// Exact, case-sensitive matches of a stored name; nothing when no value has that name.
std::optional<TaxMode> taxModeFromName(std::string_view name);
std::optional<PayMethod> payMethodFromName(std::string_view name);
std::optional<SaleKind> saleKindFromName(std::string_view name);
std::optional<MoveReason> moveReasonFromName(std::string_view name);

// Readers of a stored value with their fallbacks: only a text equal to a value's name matches.
TaxMode readTaxMode(const JsonValue& v);                          // else exclusive
SaleKind readSaleKind(const JsonValue& v);                        // else sale
MoveReason readMoveReason(const JsonValue& v);                    // else adjust
PayMethod readPayMethod(const JsonValue& v, PayMethod fallback);  // sale payments: other; ledger: cash

// The English label shown for a payment method (translated by the interface).
QString payMethodLabel(PayMethod m);

// The compact JSON text of any record with a writeJson(JsonWriter&) member.
template <typename R>
std::string encodeJson(const R& r) {
    std::string out;
    JsonWriter w(out);
    r.writeJson(w);
    return out;
}

namespace recordio {

// A time field: the stored text read as a time, else the start of the epoch.
LocalTime readTime(const JsonValue& v);
// An optional time or date field: nothing when absent or unreadable.
std::optional<LocalTime> readOptionalTime(const JsonValue& v);
// "true unless the value is exactly false" and "true only if the value is exactly true".
inline bool readTrueUnlessFalse(const JsonValue& v) { return !(v.isBool() && !v.boolValue()); }
inline bool readTrueOnlyIfTrue(const JsonValue& v) { return v.isBool() && v.boolValue(); }
// asText for fields whose values repeat across records (units, categories, forms, product names
// on sale lines): equal short texts come back as one shared QString, which saves an allocation
// and a conversion per field when a document holds thousands of records.
QString readSharedText(const JsonValue& v);

// Absent (missing or null) gives nothing.
inline std::optional<double> readOptionalDouble(const JsonValue& v) {
    if (v.isNull()) return std::nullopt;
    return asDouble(v);
}
// A quantity of packs or units: asDouble within the quantity limit (clampQty), so no stored
// quantity can make a later sum or rounding leave the numbers that a document can hold.
inline double readQty(const JsonValue& v) { return clampQty(asDouble(v)); }
inline std::optional<double> readOptionalQty(const JsonValue& v) {
    if (v.isNull()) return std::nullopt;
    return readQty(v);
}
inline std::optional<int64_t> readOptionalInt(const JsonValue& v) {
    if (v.isNull()) return std::nullopt;
    return asInt(v);
}
inline std::optional<QString> readOptionalText(const JsonValue& v) {
    if (v.isNull()) return std::nullopt;
    return asText(v);
}

void writeTime(JsonWriter& w, std::string_view key, const LocalTime& t);
void writeTimeOrNull(JsonWriter& w, std::string_view key, const std::optional<LocalTime>& t);
// A date as YYYY-MM-DD, or null.
void writeDateOrNull(JsonWriter& w, std::string_view key, const std::optional<LocalTime>& d);

inline void writeName(JsonWriter& w, std::string_view key, std::string_view name) {
    w.key(key);
    w.textUtf8(name);
}

// Sum of money amounts that stays at the int64 bounds instead of overflowing.
int64_t saturatingAdd(int64_t a, int64_t b);
// a - b, staying at the int64 bounds in the same way.
int64_t saturatingSub(int64_t a, int64_t b);

}  // namespace recordio
}  // namespace calvera
