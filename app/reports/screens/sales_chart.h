#pragma once
// SalesChart: the takings of a report period as bars painted with QPainter, one per hour of the day
// or one per day, in equal columns from the start of the line, bars aligned at the bottom above
// their labels. A bar with takings is drawn in the takings colour, one without in the theme's muted
// colour; each column's tooltip gives its full label and its amount in the currency.

#include "records/values.h"
#include "reports/chart_bars.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <cstddef>
#include <vector>

namespace calvera {

struct ReportSummary;

class SalesChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChartHeight = 170;
    static constexpr int kColumnPadding = 2;  // space at each side of a bar within its column
    static constexpr int kLabelGap = 6;       // between a bar and its label
    static constexpr int kCornerRadius = 4;   // of a bar's two top corners
    static const QColor kTakingsColor;

    explicit SalesChart(QWidget* parent = nullptr);

    // Shows the bars of summary: hourly or daily, amounts in currency.
    void setReport(const ReportSummary& summary, bool hourly, const Currency& currency);

    bool hourly() const { return hourly_; }
    const std::vector<ChartBar>& bars() const { return bars_; }
    // The label shown under bar i: its full label, or empty when only every third one shows.
    QString shownLabel(size_t i) const;
    // "label: amount".
    QString toolTipOf(size_t i) const;
    double barHeight(size_t i) const;
    QColor barColor(size_t i) const;
    // Where bar i and its column stand in the widget (mirrored in a right-to-left layout).
    QRectF columnRect(size_t i) const;
    QRectF barRect(size_t i) const;
    // The column under pos, or -1.
    int columnAt(const QPointF& pos) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QFont labelFont() const;
    // The bottom of the bars: above the labels and their gap.
    double baseline() const;
    // Where label i may be drawn: its column, or three columns when its neighbours show none.
    QRectF labelRect(size_t i) const;

    std::vector<ChartBar> bars_;
    Money top_ = 0;
    bool hourly_ = true;
    Currency currency_;
};

}  // namespace calvera
