/*
 * Lays out the payments card and the chart card by hand, without a QLayout, because their
 * arrangement switches with the width. arrange holds all the geometry: heightForWidth calls it to
 * measure only, while a new report, a resize, a change of layout direction or a layout request
 * from a card calls it to place them. Where the needed height may have changed without a resize,
 * updateGeometry also tells the parent layout.
 */
#include "reports/screens/payments_and_chart.h"

#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/translations.h"
#include "records/record_io.h"
#include "reports/report_summary.h"
#include "reports/screens/report_row_list.h"
#include "reports/screens/sales_chart.h"

#include <QEvent>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>

namespace calvera {

namespace {

// A card whose height does not depend on its width has no useful heightForWidth, so its size hint
// stands in.
int cardHeight(const QWidget* card, int width) {
    return card->hasHeightForWidth() ? card->heightForWidth(width) : card->sizeHint().height();
}

bool hourlyFor(ReportRange range) { return range == ReportRange::today || range == ReportRange::yesterday; }

}  // namespace

PaymentsAndChart::PaymentsAndChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("paymentsAndChart"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    paymentRows_ = new ReportRowList;
    payments_ = new TitledCard(QString(), paymentRows_, this);
    payments_->setObjectName(QStringLiteral("paymentsCard"));
    chart_ = new SalesChart;
    chartCard_ = new TitledCard(QString(), chart_, this);
    chartCard_->setObjectName(QStringLiteral("chartCard"));
    // A card that grows or shrinks (rows shown or hidden) moves the other one.
    payments_->installEventFilter(this);
    // With no layout on this widget, nothing else would move the cards when one of them changes
    // height.
    chartCard_->installEventFilter(this);
}

void PaymentsAndChart::setReport(const ReportSummary& report, ReportRange range, const Currency& currency) {
    payments_->title()->setText(translate(QStringLiteral("Payments")));
    std::vector<ReportRowText> rows;
    for (PayMethod method : kPayMethods) {
        const Money amount = report.paidBy(method);
        // Negative amounts, from refunds above the payments, are shown too.
        if (amount != 0) rows.push_back({translate(payMethodLabel(method)), moneyText(amount, currency)});
    }
    paymentRows_->setRows(rows, translate(QStringLiteral("No payments in this period.")));

    const bool hourly = hourlyFor(range);
    chartCard_->title()->setText(translate(hourly ? QStringLiteral("Sales by hour") : QStringLiteral("Sales by day")));
    chart_->setReport(report, hourly, currency);
    updateGeometry();
    // Comes after the rows and the chart are filled, since the heights depend on them. Placing
    // directly is needed because updateGeometry brings no resize event when the size stays the
    // same.
    arrange(width(), true);
}

int PaymentsAndChart::arrange(int width, bool apply) const {
    if (width >= kSideBySideWidth) {
        const int paymentsWidth = (width - kGap) / 3;
        // The chart takes what the division leaves, so no pixel is lost: 820 gives 268 + 16 + 536,
        // and 821 gives the extra one to the chart.
        const int chartWidth = width - kGap - paymentsWidth;
        const int paymentsHeight = cardHeight(payments_, paymentsWidth);
        const int chartHeight = cardHeight(chartCard_, chartWidth);
        if (apply) {
            const QRect area(0, 0, width, std::max(paymentsHeight, chartHeight));
            // visualRect mirrors the places for right-to-left layouts: at 820 the payments card
            // then starts at x 552 and the chart at 0.
            payments_->setGeometry(QStyle::visualRect(layoutDirection(), area, QRect(0, 0, paymentsWidth, paymentsHeight)));
            chartCard_->setGeometry(QStyle::visualRect(layoutDirection(), area,
                                                       QRect(paymentsWidth + kGap, 0, chartWidth, chartHeight)));
        }
        return std::max(paymentsHeight, chartHeight);
    }
    const int paymentsHeight = cardHeight(payments_, width);
    const int chartHeight = cardHeight(chartCard_, width);
    if (apply) {
        // Both cards fill the width here, so there is nothing to mirror.
        payments_->setGeometry(0, 0, width, paymentsHeight);
        chartCard_->setGeometry(0, paymentsHeight + kGap, width, chartHeight);
    }
    return paymentsHeight + kGap + chartHeight;
}

// Measuring must not move the cards: a parent layout may ask for widths it never gives.
int PaymentsAndChart::heightForWidth(int width) const { return arrange(width, false); }

QSize PaymentsAndChart::sizeHint() const {
    // The narrowest width with the cards side by side is the preferred one.
    const int width = kSideBySideWidth;
    return {width, heightForWidth(width)};
}

// Lets the page shrink the block below its hint; it stacks the cards instead of forcing a minimum
// width.
QSize PaymentsAndChart::minimumSizeHint() const { return {0, 0}; }

void PaymentsAndChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(event->size().width(), true);
}

void PaymentsAndChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The direction can flip without any resize, yet the cards have to swap sides.
    if (event->type() == QEvent::LayoutDirectionChange) {
        updateGeometry();
        arrange(width(), true);
    }
}

bool PaymentsAndChart::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && (watched == payments_ || watched == chartCard_)) {
        updateGeometry();
        arrange(width(), true);
    }
    // The base returns false, so the card still receives its own layout request.
    return QWidget::eventFilter(watched, event);
}

}  // namespace calvera
