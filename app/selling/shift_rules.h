#pragma once
// What the shift panels show around the operations: the float offered when a shift opens, and the
// message that tells how the counted cash compares with the expected cash at the close.

#include "records/sale_records.h"
#include "records/values.h"
#include "selling/shift_summary.h"

#include <optional>
#include <vector>

namespace calvera {

// The counted cash of the shift opened last (latest openedAt) among those closed with a count, or
// nothing when there is none.
std::optional<Money> lastCountedCash(const std::vector<Shift>& shifts);

// The message after a close: the English text (a translation key), its arguments, and whether it
// shows as an error (cash short).
struct ClosingMessage {
    QString text;
    TextArgs args;
    bool error = false;
};
ClosingMessage closingMessage(const ShiftSummary& summary, const Currency& currency);

}  // namespace calvera
