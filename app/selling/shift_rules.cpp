/*
 * Works out the float to suggest from earlier shifts, and the message for a count set against the
 * expected cash.
 */
#include "selling/shift_rules.h"

#include "frame/formatters.h"
#include "records/record_io.h"

namespace calvera {

std::optional<Money> lastCountedCash(const std::vector<Shift>& shifts) {
    const Shift* last = nullptr;
    for (const Shift& s : shifts)
        if (s.closedAt && s.counted && (!last || s.openedAt > last->openedAt)) last = &s;
    if (!last) return std::nullopt;
    return *last->counted;
}

ClosingMessage closingMessage(const ShiftSummary& summary, const Currency& currency) {
    // 9500 counted against 10000 expected gives -500, shown as 500 short and as an error; a
    // missing count is taken as 0.
    const Money d = recordio::saturatingSub(summary.shift.counted.value_or(0), summary.expected);
    if (d == 0) return {QStringLiteral("Shift closed. The drawer balances."), {}, false};
    if (d < 0)
        return {QStringLiteral("Shift closed. {n} short."),
                {{QStringLiteral("n"), moneyText(recordio::saturatingSub(0, d), currency)}},
                true};
    return {QStringLiteral("Shift closed. {n} over."), {{QStringLiteral("n"), moneyText(d, currency)}}, false};
}

}  // namespace calvera
