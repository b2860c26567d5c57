#pragma once
// PaymentsAndChart: the block of the Reports page with the "Payments" card (the amount of each
// method that is not 0) and the chart card ("Sales by hour" or "Sales by day"). At 820 of width or
// more the two stand side by side, top-aligned, the payments card taking a third and the chart two
// thirds of the width, 16 apart; narrower, the payments card stands above the chart.

#include "records/values.h"
#include "reports/report_period.h"

#include <QWidget>

namespace calvera {

struct ReportSummary;
class ReportRowList;
class SalesChart;
class TitledCard;

class PaymentsAndChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBySideWidth = 820;
    static constexpr int kGap = 16;

    explicit PaymentsAndChart(QWidget* parent = nullptr);

    // Shows report; the chart's title and its hourly bars follow range (today and yesterday by
    // hour), also when report is still that of another range.
    void setReport(const ReportSummary& report, ReportRange range, const Currency& currency);

    TitledCard* paymentsCard() const { return payments_; }
    ReportRowList* paymentRows() const { return paymentRows_; }
    TitledCard* chartCard() const { return chartCard_; }
    SalesChart* chart() const { return chart_; }
    bool sideBySide() const { return width() >= kSideBySideWidth; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Places the cards for width (when apply is set) and gives the height they need.
    int arrange(int width, bool apply) const;

    TitledCard* payments_;
    ReportRowList* paymentRows_;
    TitledCard* chartCard_;
    SalesChart* chart_;
};

}  // namespace calvera
