/*
 * Lays out the cards once, in the constructor, and afterwards only refills them. The state's
 * change signal, the shift and expiry cards and an arriving report lead to rebuild, which shows
 * the chips, the report and the low stock from state_, range_ and report_. Loading runs beside it:
 * reload numbers each request with a ticket, and receive decides whether its result may replace
 * report_. Since a load can finish within the call that starts it, building_ keeps rebuild from
 * being entered twice.
 */
#include "reports/screens/reports_page.h"

#include "catalogue/screens/expiry_card.h"
#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/screens/loading_screen.h"
#include "frame/screens/stat_tiles.h"
#include "frame/screens/theme.h"
#include "frame/screens/wrap_layout.h"
#include "frame/translations.h"
#include "reports/low_stock.h"
#include "reports/screens/payments_and_chart.h"
#include "reports/screens/report_export.h"
#include "reports/screens/report_row_list.h"
#include "reports/screens/report_tiles.h"
#include "selling/screens/shift_card.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace calvera {

namespace {

constexpr int kMargin = 16;
constexpr int kSpacing = 16;
constexpr int kChipSpacing = 8;
constexpr int kExportIconSize = 18;

// Chips (and the export button beside them) are smaller than buttons; their colours come from the
// theme's button variants.
const QString kChipShape = QStringLiteral(
    "QPushButton { min-height: 34px; max-height: 34px; padding: 0px 14px; border-radius: 8px; }");

// The order of the chips on the page. showChips pairs chips_[i] with entry i, and the chip()
// accessor indexes chips_ by the enumerator's value, so this order and the one of the ReportRange
// values have to agree.
constexpr std::array<ReportRange, 5> kRanges{ReportRange::today, ReportRange::yesterday, ReportRange::week,
                                            ReportRange::month, ReportRange::thisMonth};

// Gives the source text, not the translated one: showChips translates it at each build, so a chip
// does not hold on to an earlier translation.
QString rangeLabel(ReportRange range) {
    switch (range) {
    case ReportRange::today: return QStringLiteral("Today");
    case ReportRange::yesterday: return QStringLiteral("Yesterday");
    case ReportRange::week: return QStringLiteral("Last 7 days");
    case ReportRange::month: return QStringLiteral("Last 30 days");
    case ReportRange::thisMonth: return QStringLiteral("This month");
    }
    return {};
}

// Compares label, value, note and colour, so that showReport can keep the present tiles when none
// of these differs.
bool sameTiles(const QList<StatTile>& a, const QList<StatTile>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].label != b[i].label || a[i].value != b[i].value || a[i].note != b[i].note || a[i].color != b[i].color)
            return false;
    return true;
}

}  // namespace

ReportsPage::ReportsPage(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("reportsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("reportsScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_);

    // Made without a parent; scroll_ takes ownership of it in setWidget, once its layout is
    // filled.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reportsContent"));
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column_->setSpacing(kSpacing);

    shiftCard_ = new ShiftCard(state_, [this] { rebuild(); }, content);
    column_->addWidget(shiftCard_);
    expiryCard_ = new ExpiryCard(state_, [this] { rebuild(); }, content);
    column_->addWidget(expiryCard_);
    column_->addWidget(buildChipRow(content));

    progress_ = new CircularProgress(content);
    progress_->setObjectName(QStringLiteral("reportProgress"));
    column_->addWidget(progress_, 0, Qt::AlignHCenter);

    reportBlock_ = new QWidget(content);
    reportBlock_->setObjectName(QStringLiteral("reportBlock"));
    auto* block = new QVBoxLayout(reportBlock_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(kSpacing);
    tiles_ = new StatTiles({}, reportBlock_);
    block->addWidget(tiles_);
    paymentsAndChart_ = new PaymentsAndChart(reportBlock_);
    block->addWidget(paymentsAndChart_);
    bestSellerRows_ = new ReportRowList;
    bestSellers_ = new TitledCard(QString(), bestSellerRows_, reportBlock_);
    bestSellers_->setObjectName(QStringLiteral("bestSellersCard"));
    block->addWidget(bestSellers_);
    column_->addWidget(reportBlock_);

    // Placed in the column and not in reportBlock_, because low stock comes from the products in
    // memory and can be shown while there is no report.
    lowStockRows_ = new ReportRowList;
    lowStock_ = new TitledCard(QString(), lowStockRows_, content);
    lowStock_->setObjectName(QStringLiteral("lowStockCard"));
    column_->addWidget(lowStock_);
    column_->addStretch(1);
    scroll_->setWidget(content);

    // Connected only now that all the parts exist, since rebuild uses them without null checks.
    // The call below makes the first fill; seenSalesCount_ starts at -1, which no count of sales
    // equals, so it starts the first load even when there are no sales.
    connect(&state_, &AppState::changed, this, &ReportsPage::rebuild);
    rebuild();
}

QWidget* ReportsPage::buildChipRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("rangeChips"));
    row->setStyleSheet(kChipShape);
    auto* wrap = new WrapLayout(row, Qt::AlignLeading | Qt::AlignVCenter, kChipSpacing);
    for (ReportRange range : kRanges) {
        QPushButton* chip = makeButton(ButtonVariant::Outlined, QString(), row);
        chip->setObjectName(QStringLiteral("rangeChip"));
        chip->setCheckable(true);
        chip->setProperty("range", int(range));
        // The range is captured by value, so each chip keeps its own after the loop has ended.
        connect(chip, &QPushButton::clicked, this, [this, range] { selectRange(range); });
        wrap->addWidget(chip);
        chips_.append(chip);
    }
    export_ = makeButton(ButtonVariant::Outlined, QString(), row);
    export_->setObjectName(QStringLiteral("exportReport"));
    // Here range_ is read at the click, so the export gets the range selected at that moment.
    connect(export_, &QPushButton::clicked, this, [this] { exportReport(this, state_, range_); });
    wrap->addWidget(export_);
    updateExportIcon();
    return row;
}

void ReportsPage::selectRange(ReportRange range) {
    range_ = range;
    // Remembered to tell whether reload delivers within the call. If it does, receive has moved
    // shownTicket_ and rebuilt the page; if not, the rebuild below is what marks the new chip.
    const uint64_t shown = shownTicket_;
    reload();
    // A report that arrived at once has rebuilt the page already.
    if (shownTicket_ == shown) rebuild();
}

void ReportsPage::reload() {
    // Copied because range_ may change before the result arrives; receive compares the copy with
    // the range selected by then.
    const ReportRange range = range_;
    const PeriodBounds bounds = rangeBounds(range, state_.now());
    // Tickets start at 1 and grow by one, so a higher ticket is a later request, and 0 in
    // shownTicket_ stands for no report shown yet.
    const uint64_t ticket = ++reloadsStarted_;
    QFuture<ReportSummary> result = state_.loadReport(bounds.start, bounds.end);
    // A result that is already there is taken in the same call, without a watcher, so selectRange
    // and rebuild can use it as soon as reload returns.
    if (result.isFinished()) {
        receive(ticket, range, result);
        return;
    }
    // The watcher goes with the page: a result that arrives after it is shown nowhere.
    auto* watcher = new QFutureWatcher<ReportSummary>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ticket, range] {
        // Deferred because this runs inside the watcher's own signal; the watcher also has to live
        // on for the next line, which reads its future.
        watcher->deleteLater();
        receive(ticket, range, watcher->future());
    });
    // Set after the connection, so that the finished signal cannot be missed.
    watcher->setFuture(result);
}

// Decides by range and ticket which result is shown. With tickets 1 and 2 both for today, 2
// arriving first sets shownTicket_ to 2 and the late 1 is dropped; in the other order 1 is shown
// until 2 replaces it. If ticket 2 was for another range, 1 is dropped by its range, whichever
// comes first.
void ReportsPage::receive(uint64_t ticket, ReportRange range, const QFuture<ReportSummary>& result) {
    // A failed load (a failed future is also cancelled) keeps what is shown, without a message.
    if (result.isCanceled() || result.resultCount() == 0) return;
    // Only the newest report of the range still selected: an older reload that ends late, or one
    // of a range the user has since left, is dropped.
    if (range != range_ || ticket < shownTicket_) return;
    shownTicket_ = ticket;
    report_ = result.result();
    // When the report arrives within rebuild's own loop, that same build goes on to show it.
    if (!building_) rebuild();
}

// Calls made while a build is running return at once. The loop makes up for them as far as sales
// are concerned, since it reads their number again after each reload.
void ReportsPage::rebuild() {
    if (building_) return;
    building_ = true;
    // A reload that loads a period's documents changes the count once more; the reload after it
    // finds nothing new to load.
    for (int count = int(state_.data().sales.size()); count != seenSalesCount_;
         count = int(state_.data().sales.size())) {
        // Noted before the reload, so that sales added during the call count as a new difference.
        // If 40 sales become 55 while loading, the loop runs again with 55 and ends once the
        // number stays there.
        seenSalesCount_ = count;
        reload();
    }
    showChips();
    showReport();
    showLowStock();
    building_ = false;
}

void ReportsPage::showChips() {
    for (qsizetype i = 0; i < chips_.size(); ++i) {
        const ReportRange range = kRanges[size_t(i)];
        const QString text = translate(rangeLabel(range));
        if (chips_[i]->text() != text) chips_[i]->setText(text);
        setChoiceChosen(chips_[i], range == range_);
    }
    const QString exportText = translate(QStringLiteral("Export CSV"));
    if (export_->text() != exportText) export_->setText(exportText);
    export_->setEnabled(report_.has_value());
}

void ReportsPage::showReport() {
    // report_ is set by receive and not cleared again, so the progress ring shows only until the
    // first report; later loads leave the former figures in view.
    progress_->setVisible(!report_);
    reportBlock_->setVisible(report_.has_value());
    if (!report_) return;
    const Currency& currency = state_.data().settings.currency;
    QList<StatTile> tiles = reportTiles(*report_, currency, statusColors(this));
    // The colour is part of the comparison, so a theme change that alters only the profit tile's
    // colour still replaces the tiles.
    if (!sameTiles(tiles, tiles_->tiles())) tiles_->setTiles(std::move(tiles));
    paymentsAndChart_->setReport(*report_, range_, currency);

    bestSellers_->title()->setText(translate(QStringLiteral("Best sellers")));
    std::vector<ReportRowText> rows;
    for (const ProductSales& p : report_->bestSellers(kBestSellers)) {
        const QString sold = translate(QStringLiteral("{n} sold"), {{QStringLiteral("n"), formatQty(p.qty)}});
        rows.push_back({p.name, sold + QStringLiteral(" · ") + moneyText(p.net, currency)});
    }
    bestSellerRows_->setRows(rows, translate(QStringLiteral("Nothing sold in this period.")));
}

void ReportsPage::showLowStock() {
    const std::vector<std::shared_ptr<const Product>> low =
        lowStockProducts(state_.data().products, state_.data().settings);
    // The title counts all the low products while the list below stops at kLowStockRows: with 42
    // of them it says 42 above 30 rows.
    lowStock_->title()->setText(
        translate(QStringLiteral("Low stock ({n})"), {{QStringLiteral("n"), QString::number(low.size())}}));
    std::vector<ReportRowText> rows;
    for (size_t i = 0; i < low.size() && i < size_t(kLowStockRows); ++i) {
        const Product& p = *low[i];
        // The unit as every other screen shows it: a known unit ("pack") in the user's language.
        const QString left = translate(QStringLiteral("{n} {unit} left"), {{QStringLiteral("n"), leftToRightText(formatQty(p.stock))},
                                                                          {QStringLiteral("unit"), translate(p.unit)}});
        // Some stock left gives the warning tone; a stock of zero or below gives the bad one.
        rows.push_back({p.name, left, p.stock > 0 ? RowTone::warn : RowTone::bad});
    }
    lowStockRows_->setRows(rows, translate(QStringLiteral("All products are above their alert level.")));
}

// The icon is made with the palette's colour of the moment, so it has to be made again after each
// palette change.
void ReportsPage::updateExportIcon() {
    export_->setIcon(glyphIcon(QStringLiteral("download"), palette().color(QPalette::ButtonText), kExportIconSize));
}

void ReportsPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The flag merges palette changes that come in a burst into a single queued refresh.
    if (event->type() == QEvent::PaletteChange && !themeRefreshQueued_) {
        // The theme changed: the icon and the profit tile's colour follow it, once the theme has
        // been applied to every widget (new tiles replace the old ones, which must not go while
        // the style is still walking through them).
        themeRefreshQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the work, so that a palette change from here on can queue a
                // refresh of its own.
                themeRefreshQueued_ = false;
                updateExportIcon();
                showReport();
            },
            Qt::QueuedConnection);
    }
}

}  // namespace calvera
