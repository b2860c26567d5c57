#pragma once
// ExpiryCard: the "Expiry" card of the Reports page. Lists the batches that have expired or will
// expire within the shop's warning window (at most 30 rows, fewest days first) under two badges
// that count and value all of them, and offers the write-off of each expired batch.

#include "catalogue/expiry_entries.h"
#include "frame/screens/controls.h"
#include "records/values.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace calvera {

class AppState;

class ExpiryCard : public TitledCard {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 30;

    // onChanged runs after a write-off from the card (the page rebuilds).
    ExpiryCard(AppState& state, std::function<void()> onChanged = {}, QWidget* parent = nullptr);

    // Recomputes the entries from the AppData and lays the card out afresh; also done on every
    // notification of the AppState.
    void rebuild();

private:
    // What the rows and badges are made from: a notification that leaves it as it was (a sale of
    // products without a batch near its expiry) keeps the card as it stands.
    struct Source {
        std::vector<ExpiryEntry> rows;  // the entries shown
        ExpiryTotals totals;
        int warnDays = 0;
        Currency currency;
        QString language;
        bool dark = false;
        bool operator==(const Source& o) const;
    };

    QWidget* buildBadges(int expired, Money expiredValue, int expiring, Money expiringValue);

    AppState& state_;
    std::function<void()> onChanged_;
    QVBoxLayout* body_;
    std::optional<Source> shown_;
};

}  // namespace calvera
