/*
 * Turns a report summary into bars and paints them from geometry worked out on demand. setReport
 * stores the bars and the top value they are scaled by, then asks for a repaint. Bars, labels,
 * tooltips and the search for the column under the pointer all start from columnRect, so they
 * agree on where a bar stands in either layout direction. No position is stored, so a resize
 * leaves nothing to update.
 */
#include "reports/screens/sales_chart.h"

#include "frame/formatters.h"
#include "reports/report_summary.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace calvera {

// The takings colour of the bars, the same in both themes.
const QColor SalesChart::kTakingsColor = QColor(0x06, 0x81, 0xAE);

namespace {

constexpr int kLabelPixels = 11;

// A bar with its two top corners rounded (less when the bar is smaller than the corners).
QPainterPath barPath(const QRectF& r) {
    // A bar 10 wide and 20 high gets the full 4; one 6 wide gets 3, so its two curves meet in the
    // middle, and one 1 high gets 1, so the curves do not start below the baseline.
    const double radius = std::min({double(SalesChart::kCornerRadius), r.height(), r.width() / 2});
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

}  // namespace

SalesChart::SalesChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("salesChart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kChartHeight);
}

void SalesChart::setReport(const ReportSummary& summary, bool hourly, const Currency& currency) {
    hourly_ = hourly;
    currency_ = currency;
    bars_ = chartBars(summary, hourly);
    // Worked out from the new bars, hence after them: barHeight scales each value by it.
    top_ = chartTop(bars_);
    update();
}

QString SalesChart::shownLabel(size_t i) const {
    return i < bars_.size() && chartLabelShown(i, bars_.size()) ? bars_[i].label : QString();
}

QString SalesChart::toolTipOf(size_t i) const {
    if (i >= bars_.size()) return {};
    return bars_[i].label + QStringLiteral(": ") + moneyText(bars_[i].value, currency_);
}

double SalesChart::barHeight(size_t i) const { return i < bars_.size() ? chartBarHeight(bars_[i].value, top_) : 0; }

QColor SalesChart::barColor(size_t i) const {
    if (i < bars_.size() && bars_[i].value > 0) return kTakingsColor;
    return palette().color(QPalette::Mid);
}

QFont SalesChart::labelFont() const {
    QFont f = font();
    f.setPixelSize(kLabelPixels);
    return f;
}

// Measures the same font that paintEvent draws with, so the strip left below the bars is as high
// as a line of label text.
double SalesChart::baseline() const { return height() - QFontMetricsF(labelFont()).height() - kLabelGap; }

QRectF SalesChart::columnRect(size_t i) const {
    if (bars_.empty()) return {};
    // Widths stay fractional so that the columns fill the widget exactly: 24 bars in 300 pixels
    // take 12.5 each. From right to left, column 0 then spans 287.5 to 300.
    const double w = double(width()) / double(bars_.size());
    const double x = layoutDirection() == Qt::RightToLeft ? width() - w * double(i + 1) : w * double(i);
    return QRectF(x, 0, w, height());
}

QRectF SalesChart::barRect(size_t i) const {
    const QRectF column = columnRect(i);
    // A column of 12.5 leaves a bar of 8.5; one narrower than 5 still gets a bar 1 wide.
    const double w = std::max(1.0, column.width() - 2 * kColumnPadding);
    const double h = barHeight(i);
    return QRectF(column.center().x() - w / 2, baseline() - h, w, h);
}

QRectF SalesChart::labelRect(size_t i) const {
    QRectF r = columnRect(i);
    // Beyond 16 bars the neighbours of a labelled bar show no label: its label may use their room.
    if (bars_.size() > kChartAllLabelled) r.adjust(-r.width(), 0, r.width(), 0);
    r.setTop(baseline() + kLabelGap);
    // Cuts the widened room at the widget's edges. With columns of 12.5, the first label's room of
    // -12.5 to 25 becomes 0 to 25, and the label is centred in that.
    return r.intersected(QRectF(rect()));
}

// QRectF counts its edges as inside, so a point on the border of two columns goes to the lower
// index.
int SalesChart::columnAt(const QPointF& pos) const {
    for (size_t i = 0; i < bars_.size(); ++i)
        if (columnRect(i).contains(pos)) return int(i);
    return -1;
}

QSize SalesChart::sizeHint() const { return {320, kChartHeight}; }

QSize SalesChart::minimumSizeHint() const { return {0, kChartHeight}; }

void SalesChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(labelFont());
    const QColor ink = palette().color(QPalette::PlaceholderText);
    for (size_t i = 0; i < bars_.size(); ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(barColor(i));
        painter.drawPath(barPath(barRect(i)));
        const QString label = shownLabel(i);
        if (label.isEmpty()) continue;
        const QRectF where = labelRect(i);
        // The clip and the pen are for this label only; without the restore, the next bar would be
        // cut to this label's rectangle.
        painter.save();
        painter.setClipRect(where);
        painter.setPen(ink);
        painter.drawText(where, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, label);
        painter.restore();
    }
}

bool SalesChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = columnAt(help->pos());
        if (i < 0) {
            QToolTip::hideText();
            // An ignored tooltip event is offered to the parent widget, although this method
            // returns true.
            event->ignore();
        } else {
            // The column's rectangle makes the tip vanish when the pointer leaves it, so the next
            // column can show its own.
            QToolTip::showText(help->globalPos(), toolTipOf(size_t(i)), this, columnRect(size_t(i)).toRect());
        }
        return true;
    }
    return QWidget::event(event);
}

}  // namespace calvera
