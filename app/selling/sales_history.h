#pragma once
// What the Sales section shows, as data: the search over the loaded sales and refunds, the rows of
// the history (day headings, sale rows, the note on the limit) with their texts already made,
// and the refund estimate. The screens only paint these rows.

#include "records/app_data.h"
#include "records/sale_records.h"
#include "records/values.h"
#include "selling/refunds.h"

#include <QString>

#include <vector>

namespace calvera {

// The history shows at most this many sales.
inline constexpr size_t kHistoryLimit = 300;

// True when query (trimmed and lower-cased already) is empty, or is part of the sale's number,
// its customer's name or one of its lines' names, each lower-cased.
bool matchesSaleQuery(const Sale& sale, const QString& query);

// One row of the history list.
struct HistoryRow {
    enum class Kind { heading, sale, refund, note };
    Kind kind = Kind::sale;
    QString title;     // the day (heading), the number and customer (sale), the note's text
    QString subtitle;  // time, item count and payment methods (sale rows)
    QString amount;    // the total in the shop's currency, "-" before a refund's
    QString saleId;    // sale rows: the Sale's id

    bool operator==(const HistoryRow&) const = default;
};

// The history for a search text: the matching sales newest first, the first kHistoryLimit of them
// under a heading for each day, then a note when more matched. Empty when nothing matched.
std::vector<HistoryRow> historyRows(const AppData& data, const QString& searchText);

// The title and subtitle of a sale's row.
QString saleRowTitle(const Sale& sale);
QString saleRowSubtitle(const Sale& sale);

// The money the chosen quantities of sale come to: each line's total x qty / line qty, rounded
// half away from zero, summed. Only an estimate: the refund computes its amounts by its own rule.
Money refundEstimate(const Sale& sale, const RefundChoice& chosen);

// True when some line of sale has a refunded quantity above 0.
bool isPartlyRefunded(const AppData& data, const Sale& sale);

}  // namespace calvera
