#pragma once
// The Reports section: from top to bottom the cash-shift card, the expiry card, the period chips
// with "Export CSV", the six figure tiles, the payments beside the takings chart, the best sellers
// and the products at or below their low-stock level, in one scrolling column.
//
// The figures are the summary of the selected period, which a reload obtains through
// AppState::loadReport. A reload starts when a chip is tapped and, at any build, when the number of
// sales in memory differs from the one seen at the build before (a sale, a refund, or sales loaded
// for a period). Reloads may overlap; a result is shown only when it is the newest one received for
// the range still selected, so figures of another period never stand under the selected chip. A
// failed load shows nothing and keeps what was shown.

#include "reports/report_period.h"
#include "reports/report_summary.h"

#include <QFuture>
#include <QList>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace calvera {

class AppState;
class CircularProgress;
class ExpiryCard;
class PaymentsAndChart;
class ReportRowList;
class ShiftCard;
class StatTiles;
class TitledCard;

class ReportsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBestSellers = 10;
    static constexpr int kLowStockRows = 30;

    explicit ReportsPage(AppState& state, QWidget* parent = nullptr);

    // The action of a period chip: the chip and the chart's title follow at once, the figures when
    // the range's report arrives.
    void selectRange(ReportRange range);
    // Starts loading the summary of the selected range; it is shown when it arrives.
    void reload();
    // Starts a reload when the sales in memory have changed in number, then shows the state.
    void rebuild();

    ReportRange range() const { return range_; }
    const std::optional<ReportSummary>& report() const { return report_; }
    int seenSalesCount() const { return seenSalesCount_; }

    // Parts of what is shown.
    QScrollArea* scrollArea() const { return scroll_; }
    ShiftCard* shiftCard() const { return shiftCard_; }
    ExpiryCard* expiryCard() const { return expiryCard_; }
    QPushButton* chip(ReportRange range) const { return chips_[int(range)]; }
    QPushButton* exportButton() const { return export_; }
    CircularProgress* progress() const { return progress_; }
    // The tiles, the payments and chart, and the best sellers; hidden without a report.
    QWidget* reportBlock() const { return reportBlock_; }
    StatTiles* tiles() const { return tiles_; }
    PaymentsAndChart* paymentsAndChart() const { return paymentsAndChart_; }
    TitledCard* bestSellersCard() const { return bestSellers_; }
    ReportRowList* bestSellerRows() const { return bestSellerRows_; }
    TitledCard* lowStockCard() const { return lowStock_; }
    ReportRowList* lowStockRows() const { return lowStockRows_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildChipRow(QWidget* parent);
    void receive(uint64_t ticket, ReportRange range, const QFuture<ReportSummary>& result);
    void showChips();
    void showReport();
    void showLowStock();
    void updateExportIcon();

    AppState& state_;
    ReportRange range_ = ReportRange::today;
    std::optional<ReportSummary> report_;
    int seenSalesCount_ = -1;
    uint64_t reloadsStarted_ = 0;
    uint64_t shownTicket_ = 0;  // the reload whose result is shown
    bool building_ = false;
    bool themeRefreshQueued_ = false;

    QScrollArea* scroll_;
    QVBoxLayout* column_;
    ShiftCard* shiftCard_;
    ExpiryCard* expiryCard_;
    QList<QPushButton*> chips_;
    QPushButton* export_;
    CircularProgress* progress_;
    QWidget* reportBlock_;
    StatTiles* tiles_;
    PaymentsAndChart* paymentsAndChart_;
    TitledCard* bestSellers_;
    ReportRowList* bestSellerRows_;
    TitledCard* lowStock_;
    ReportRowList* lowStockRows_;
};

}  // namespace calvera
