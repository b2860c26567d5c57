// The Reports section driven offscreen over a real data folder: the tiles of each period chip over a
// shop with sales on several days, reloads on a chip and after a sale, a late result of another
// period, the chart's bars and labels by hour and by day, empty periods, a period older than the
// sales loaded at start, the low-stock card, the wide and narrow layouts, and pictures of the page
// in light, dark, narrow and Arabic for a person to look at (CALVERA_SHOTS names the folder).
#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/controls.h"
#include "frame/screens/loading_screen.h"
#include "frame/screens/panel.h"
#include "frame/screens/stat_tiles.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "reports/report_period.h"
#include "reports/report_summary.h"
#include "reports/screens/payments_and_chart.h"
#include "reports/screens/report_row_list.h"
#include "reports/screens/report_tiles.h"
#include "reports/screens/reports_page.h"
#include "reports/screens/sales_chart.h"
#include "screen_shots.h"
#include "selling/screens/shift_card.h"
#include "catalogue/screens/expiry_card.h"
#include "support/language.h"
#include "support/look.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace calvera;

namespace {

const LocalTime kNow = LocalTime::fromParts(2025, 3, 10, 16, 0);  // a Monday afternoon

QString usd(Money m) { return formatMoney(m, Currency()); }

struct Item {
    const char* productId;
    const char* name;
    double qty;
    Money unitPrice;
    Money unitCost;
    Money discount = 0;
};

// A sale of one line, tax a tenth of the line's total, paid in full by method.
Sale saleOf(const LocalTime& time, const Item& item, PayMethod method, SaleKind kind = SaleKind::sale) {
    Sale s;
    s.kind = kind;
    s.number = (kind == SaleKind::sale ? QStringLiteral("S-%1") : QStringLiteral("R-%1"))
                   .arg(time.hour() * 100 + time.minute(), 6, 10, QLatin1Char('0'));
    s.time = time;
    SaleLine l;
    l.productId = QString::fromLatin1(item.productId);
    l.name = QString::fromUtf8(item.name);
    l.qty = item.qty;
    l.unitPrice = item.unitPrice;
    l.unitCost = item.unitCost;
    l.gross = Money(item.qty * double(item.unitPrice));
    l.discount = item.discount;
    l.total = l.gross - l.discount;
    l.tax = l.total / 10;
    s.lines = {l};
    s.payments = {{method, l.total}};
    return s;
}

LocalTime at(int month, int day, int hour, int minute = 0) { return LocalTime::fromParts(2025, month, day, hour, minute); }

const Item kPara{"para", "Paracetamol 500 mg Tablet", 3, 100, 40};

// The shop: four documents today (three sales and a refund), two sales yesterday, one on 5 March,
// one on 1 March and one on 20 February.
std::vector<Sale> shopSales() {
    return {
        saleOf(at(3, 10, 9, 15), kPara, PayMethod::cash),
        saleOf(at(3, 10, 10, 30), {"vitc", "Vitamin C 1000 mg", 1, 450, 200, 50}, PayMethod::card),
        saleOf(at(3, 10, 14, 5), kPara, PayMethod::cash),
        saleOf(at(3, 10, 15, 0), {"para", "Paracetamol 500 mg Tablet", 1, 100, 40}, PayMethod::cash, SaleKind::refund),
        saleOf(at(3, 9, 11, 0), {"syrup", "Cough syrup 100 ml", 2, 1000, 600}, PayMethod::mobile),
        saleOf(at(3, 9, 18, 30), {"para", "Paracetamol 500 mg Tablet", 5, 100, 40}, PayMethod::credit),
        saleOf(at(3, 5, 12, 0), {"vitc", "Vitamin C 1000 mg", 3, 500, 200}, PayMethod::card),
        saleOf(at(3, 1, 10, 0), {"para", "Paracetamol 500 mg Tablet", 2, 125, 40}, PayMethod::cash),
        saleOf(at(2, 20, 16, 0), {"syrup", "Cough syrup 100 ml", 4, 1000, 600}, PayMethod::card),
    };
}

std::shared_ptr<Product> stocked(const QString& name, double stock) {
    auto p = std::make_shared<Product>(name, QStringLiteral("box"), 500);
    p->stock = stock;
    return p;
}

QString tileValue(ReportsPage* page, const char* label) {
    for (const StatTile& t : page->tiles()->tiles())
        if (t.label == QLatin1String(label)) return t.value;
    return QStringLiteral("(no tile)");
}

QString tileNote(ReportsPage* page, const char* label) {
    for (const StatTile& t : page->tiles()->tiles())
        if (t.label == QLatin1String(label)) return t.note.value_or(QStringLiteral("(none)"));
    return QStringLiteral("(no tile)");
}

QStringList rowTexts(const ReportRowList* list) {
    QStringList out;
    for (const ReportRow* r : list->rows()) out << r->label() + QStringLiteral(" | ") + r->value();
    return out;
}

}  // namespace

class ReportsPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    LocalTime now = kNow;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    ReportsPage* page = nullptr;

    DataFolder folder() const { return DataFolder(QStringLiteral("calvera"), dir->path()); }

    // Writes the sales as an earlier run would have left them, each in the document of its day.
    void writeSales(const std::vector<Sale>& sales) {
        JsonStore store(folder());
        AppData data = store.loadAll(kNow);
        for (const Sale& s : sales) {
            data.sales.push_back(s);
            store.saveSalesDay(data, s.time).waitForFinished();
        }
    }
    AppState& makeState(bool load = true) {
        state = std::make_unique<AppState>(std::make_unique<JsonStore>(folder()), [this] { return now; });
        if (load) {
            state->load();
            state->data().settings.setupDone = true;
        }
        return *state;
    }
    void showPage(int width = 1200, int height = 900) {
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ReportsPage(*state, window.get());
        layout->addWidget(page);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
    }
    void tap(ReportRange range) {
        QPushButton* chip = page->chip(range);
        QVERIFY(chip && chip->isVisible());
        QTest::mouseClick(chip, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The whole scrolling column, also what lies below the window's edge.
    void shoot(const QString& name) {
        QCoreApplication::processEvents();
        QWidget* content = page->scrollArea()->widget();
        QVERIFY(shots::save(content->grab().toImage(), QStringLiteral("reports-%1.png").arg(name)));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(loadFonts()); }

    void init() {
        test::applyLook(false, QStringLiteral("en"));
        dir = std::make_unique<QTemporaryDir>();
        now = kNow;
    }

    void cleanup() {
        for (Panel* p : window ? window->findChildren<Panel*>() : QList<Panel*>()) p->dismiss();
        window.reset();
        page = nullptr;
        state.reset();
        dir.reset();
        applyTheme(*qApp, lightTheme());
    }

    // Before the first report: the progress indicator and a disabled export; the low-stock card
    // shows at once. The report of today follows when the data has loaded.
    void aFreshPageWaitsForItsFirstReport() {
        writeSales(shopSales());
        makeState(false);
        showPage();
        QVERIFY(!page->report());
        QVERIFY(page->progress()->isVisible());
        QVERIFY(!page->reportBlock()->isVisible());
        QVERIFY(!page->exportButton()->isEnabled());
        QVERIFY(page->lowStockCard()->isVisible());
        QCOMPARE(page->lowStockCard()->title()->text(), QStringLiteral("Low stock (0)"));
        QCOMPARE(page->lowStockRows()->emptyText()->text(), QStringLiteral("All products are above their alert level."));
        // Shift card, expiry card, then the chips, from the top.
        QVERIFY(page->shiftCard()->isVisible());
        QVERIFY(page->expiryCard()->isVisible());
        QVERIFY(page->shiftCard()->geometry().bottom() < page->expiryCard()->geometry().top());
        QVERIFY(page->expiryCard()->geometry().bottom() < page->chip(ReportRange::today)->mapTo(page->scrollArea()->widget(), QPoint()).y());
        QVERIFY(page->chip(ReportRange::today)->isChecked());

        state->load();
        QTRY_VERIFY(page->report().has_value());
        QVERIFY(!page->progress()->isVisible());
        QVERIFY(page->exportButton()->isEnabled());
        QCOMPARE(tileValue(page, "Takings"), usd(900));
        QCOMPARE(page->seenSalesCount(), 9);
    }

    // After a failed start-up load the summary is refused: the page keeps its progress indicator,
    // shows no message and offers no export; the low-stock card still shows.
    void aFailedLoadShowsNoFigures() {
        writeSales(shopSales());
        QFile days(folder().fileOf(QStringLiteral("days.json")));
        QVERIFY(days.open(QIODevice::WriteOnly | QIODevice::Truncate));
        days.write("{\"not\":\"a list\"}");
        days.close();
        makeState();
        QVERIFY(state->loadError());
        showPage();
        tap(ReportRange::week);
        QTest::qWait(20);
        QVERIFY(!page->report());
        QVERIFY(page->progress()->isVisible());
        QVERIFY(!page->exportButton()->isEnabled());
        QVERIFY(page->lowStockCard()->isVisible());
        QVERIFY(page->chip(ReportRange::week)->isChecked());
    }

    // The theme changes while the page shows: the profit's colour follows it.
    void theProfitColourFollowsTheTheme() {
        writeSales(shopSales());
        makeState();
        showPage();
        QCOMPARE(page->tiles()->tiles()[2].color, std::optional<QColor>(lightStatusColors().good));
        applyTheme(*qApp, darkTheme());
        QCoreApplication::processEvents();
        QCOMPARE(page->tiles()->tiles()[2].color, std::optional<QColor>(darkStatusColors().good));
    }

    void eachChipShowsItsPeriod_data() {
        QTest::addColumn<int>("range");
        QTest::addColumn<QString>("takings");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("average");
        QTest::addColumn<QString>("chartTitle");
        QTest::newRow("today") << int(ReportRange::today) << usd(900) << "Sales: 3 · Refunds: 1" << usd(333)
                               << "Sales by hour";
        QTest::newRow("yesterday") << int(ReportRange::yesterday) << usd(2500) << "Sales: 2" << usd(1250)
                                   << "Sales by hour";
        QTest::newRow("last 7 days") << int(ReportRange::week) << usd(4900) << "Sales: 6 · Refunds: 1" << usd(833)
                                     << "Sales by day";
        QTest::newRow("last 30 days") << int(ReportRange::month) << usd(9150) << "Sales: 8 · Refunds: 1"
                                      << usd(1156) << "Sales by day";
        QTest::newRow("this month") << int(ReportRange::thisMonth) << usd(5150) << "Sales: 7 · Refunds: 1"
                                    << usd(750) << "Sales by day";
    }
    void eachChipShowsItsPeriod() {
        QFETCH(int, range);
        QFETCH(QString, takings);
        QFETCH(QString, note);
        QFETCH(QString, average);
        QFETCH(QString, chartTitle);
        writeSales(shopSales());
        makeState();
        showPage();
        // Away from the chip first, so that each row also shows a switch between two periods.
        tap(range == int(ReportRange::week) ? ReportRange::month : ReportRange::week);
        tap(ReportRange(range));
        QCOMPARE(page->range(), ReportRange(range));
        for (int r = 0; r < 5; ++r) QCOMPARE(page->chip(ReportRange(r))->isChecked(), r == range);
        QCOMPARE(tileValue(page, "Takings"), takings);
        QCOMPARE(tileNote(page, "Takings"), note);
        QCOMPARE(tileValue(page, "Average sale"), average);
        QCOMPARE(page->paymentsAndChart()->chartCard()->title()->text(), chartTitle);
        const PeriodBounds bounds = rangeBounds(ReportRange(range), kNow);
        QCOMPARE(page->report()->start, bounds.start);
        QCOMPARE(page->report()->end, bounds.end);
    }

    // Today in detail: all six tiles, the payments by method and the best sellers.
    void todaysFiguresInFull() {
        writeSales(shopSales());
        makeState();
        showPage();
        const QList<StatTile> tiles = page->tiles()->tiles();
        QStringList labels;
        for (const StatTile& t : tiles) labels << t.label;
        QCOMPARE(labels, (QStringList{"Takings", "Net sales", "Gross profit", "Average sale", "Discounts", "Tax"}));
        QCOMPARE(tileValue(page, "Net sales"), usd(810));
        QCOMPARE(tileNote(page, "Net sales"), QStringLiteral("after discounts and refunds, before tax"));
        QCOMPARE(tileValue(page, "Gross profit"), usd(410));
        QCOMPARE(tileNote(page, "Gross profit"), QStringLiteral("50.6% margin"));
        QCOMPARE(tiles[2].color, std::optional<QColor>(statusColors(page).good));
        QCOMPARE(tileNote(page, "Average sale"), QStringLiteral("7 items sold"));
        QCOMPARE(tileValue(page, "Discounts"), usd(50));
        QCOMPARE(tileNote(page, "Discounts"), QStringLiteral("(none)"));
        QCOMPARE(tileValue(page, "Tax"), usd(90));
        QCOMPARE(tileNote(page, "Tax"), QStringLiteral("refunds ") + usd(100));

        QCOMPARE(page->paymentsAndChart()->paymentsCard()->title()->text(), QStringLiteral("Payments"));
        QCOMPARE(rowTexts(page->paymentsAndChart()->paymentRows()),
                 (QStringList{"Cash | " + usd(500), "Card | " + usd(400)}));
        QVERIFY(!page->paymentsAndChart()->paymentRows()->emptyText()->isVisible());

        QCOMPARE(page->bestSellersCard()->title()->text(), QStringLiteral("Best sellers"));
        QCOMPARE(rowTexts(page->bestSellerRows()),
                 (QStringList{"Paracetamol 500 mg Tablet | 5 sold · " + usd(450), "Vitamin C 1000 mg | 1 sold · " + usd(360)}));
    }

    // A chip tapped again reloads: figures changed in memory since the last reload show.
    // A sale completed while the page shows starts a reload at the next build.
    void chipsAndSalesReload() {
        writeSales(shopSales());
        makeState();
        showPage();
        QCOMPARE(tileValue(page, "Takings"), usd(900));
        auto first = std::find_if(state->data().sales.begin(), state->data().sales.end(),
                                  [](const Sale& s) { return s.time == at(3, 10, 9, 15); });
        QVERIFY(first != state->data().sales.end());
        first->lines[0].total = 1300;
        first->payments[0].amount = 1300;
        QCOMPARE(tileValue(page, "Takings"), usd(900));  // nothing has told the page yet
        tap(ReportRange::today);
        QCOMPARE(tileValue(page, "Takings"), usd(1900));

        state->data().sales.push_back(saleOf(at(3, 10, 15, 45), kPara, PayMethod::card));
        state->notify();
        QCOMPARE(page->seenSalesCount(), 10);
        QCOMPARE(tileValue(page, "Takings"), usd(2200));
        QCOMPARE(tileNote(page, "Takings"), QStringLiteral("Sales: 4 · Refunds: 1"));
    }

    // Reloads that end late: one of today that ends after the user chose the last 7 days, and one
    // of the last 7 days that ends after a newer one. Neither is ever shown: whenever the page
    // shows figures under the chip of the last 7 days, they are that period's newest.
    void aLateResultNeverShowsUnderAnotherChip() {
        writeSales(shopSales());
        makeState(false);
        showPage();
        page->selectRange(ReportRange::week);  // today's reload is still waiting for the data
        QVERIFY(page->chip(ReportRange::week)->isChecked());
        QVERIFY(!page->report());

        // The load ends: the page's build reloads at once (the count of sales changed), and the two
        // waiting reloads end too, their results queued.
        state->load();
        QCOMPARE(page->range(), ReportRange::week);
        QVERIFY(page->report());
        QCOMPARE(page->report()->collected, Money(4900));
        // A sale before the queued results arrive: the newest figures include it.
        state->data().sales.push_back(saleOf(at(3, 10, 15, 45), kPara, PayMethod::card));
        state->notify();
        QCOMPARE(page->report()->collected, Money(5200));

        // What the page shows between any two events from here on.
        struct Seen {
            ReportRange range;
            Money collected;
        };
        std::vector<Seen> seen;
        class Recorder : public QObject {
        public:
            Recorder(ReportsPage* page, std::vector<Seen>& seen) : page_(page), seen_(seen) {}
            bool eventFilter(QObject*, QEvent*) override {
                if (page_->report()) seen_.push_back({page_->range(), page_->report()->collected});
                return false;
            }

        private:
            ReportsPage* page_;
            std::vector<Seen>& seen_;
        } recorder(page, seen);
        qApp->installEventFilter(&recorder);
        QTest::qWait(50);
        qApp->removeEventFilter(&recorder);
        QVERIFY(!seen.empty());
        for (const Seen& s : seen) {
            QCOMPARE(s.range, ReportRange::week);
            QCOMPARE(s.collected, Money(5200));
        }
        QCOMPARE(tileValue(page, "Takings"), usd(5200));
        QCOMPARE(tileNote(page, "Takings"), QStringLiteral("Sales: 7 · Refunds: 1"));
    }

    void theChartByHourAndByDay() {
        writeSales(shopSales());
        makeState();
        showPage();
        SalesChart* chart = page->paymentsAndChart()->chart();
        QVERIFY(chart->hourly());
        QCOMPARE(chart->height(), 170);
        // Takings at 9, 10, 14 and 15 (the refund) o'clock: the hours 8 to 20, all labelled.
        QCOMPARE(chart->bars().size(), size_t(13));
        QCOMPARE(chart->shownLabel(0), QStringLiteral("08h"));
        QCOMPARE(chart->shownLabel(12), QStringLiteral("20h"));
        QCOMPARE(chart->bars()[1].value, Money(300));
        QCOMPARE(chart->bars()[7].value, Money(-100));
        QCOMPARE(chart->toolTipOf(2), QStringLiteral("10h: ") + usd(400));
        // 400 is the top: 132 high; 300 is 130 x 3/4 + 2; the refund's hour and the empty hours 2.
        QCOMPARE(chart->barHeight(2), 132.0);
        QCOMPARE(chart->barHeight(1), 99.5);
        QCOMPARE(chart->barHeight(7), 2.0);
        QCOMPARE(chart->barHeight(0), 2.0);
        QCOMPARE(chart->barColor(2), SalesChart::kTakingsColor);
        QCOMPARE(chart->barColor(7), chart->palette().color(QPalette::Mid));
        QCOMPARE(chart->barRect(1).bottom(), chart->barRect(2).bottom());
        QVERIFY(chart->barRect(0).left() < chart->barRect(12).left());
        // Columns are equal, with 2 on each side of the bar.
        QCOMPARE(chart->columnRect(1).width(), chart->width() / 13.0);
        QCOMPARE(chart->barRect(1).width(), chart->width() / 13.0 - 4);
        QCOMPARE(chart->columnAt(chart->barRect(2).center()), 2);
        // Hovering a column shows its tooltip, also over the empty room above a short bar.
        const QPoint above = chart->columnRect(1).center().toPoint() - QPoint(0, 60);
        QHelpEvent help(QEvent::ToolTip, above, chart->mapToGlobal(above));
        QCoreApplication::sendEvent(chart, &help);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("09h: ") + usd(300));
        QToolTip::hideText();

        tap(ReportRange::month);
        QVERIFY(!chart->hourly());
        QCOMPARE(page->paymentsAndChart()->chartCard()->title()->text(), QStringLiteral("Sales by day"));
        // 9 February to 10 March: thirty bars, labelled at every third from the first.
        QCOMPARE(chart->bars().size(), size_t(30));
        QCOMPARE(chart->shownLabel(0), QStringLiteral("9"));
        QCOMPARE(chart->shownLabel(1), QString());
        QCOMPARE(chart->toolTipOf(1), QStringLiteral("10: ") + usd(0));
        QCOMPARE(chart->shownLabel(27), QStringLiteral("8"));
        QCOMPARE(chart->bars()[29].label, QStringLiteral("10"));
        QCOMPARE(chart->bars()[29].value, Money(900));
        QCOMPARE(chart->bars()[11].value, Money(4000));  // 20 February, the top
        QCOMPARE(chart->barHeight(11), 132.0);

        // Right to left: the first bar stands at the right.
        page->setLayoutDirection(Qt::RightToLeft);
        QVERIFY(chart->barRect(0).left() > chart->barRect(29).left());
        QCOMPARE(chart->columnRect(0).right(), double(chart->width()));
    }

    // A shop without sales, and a day whose only sale was refunded in full in cash.
    void emptyPeriods() {
        makeState();
        showPage();
        QCOMPARE(tileValue(page, "Takings"), usd(0));
        QCOMPARE(tileNote(page, "Takings"), QStringLiteral("Sales: 0"));
        QCOMPARE(tileValue(page, "Average sale"), usd(0));
        QCOMPARE(tileNote(page, "Gross profit"), QStringLiteral("0.0% margin"));
        QCOMPARE(page->tiles()->tiles()[2].color, std::optional<QColor>(statusColors(page).good));
        QCOMPARE(tileNote(page, "Tax"), QStringLiteral("(none)"));
        ReportRowList* payments = page->paymentsAndChart()->paymentRows();
        QVERIFY(payments->rows().isEmpty());
        QVERIFY(payments->emptyText()->isVisible());
        QCOMPARE(payments->emptyText()->text(), QStringLiteral("No payments in this period."));
        QVERIFY(page->bestSellerRows()->rows().isEmpty());
        QCOMPARE(page->bestSellerRows()->emptyText()->text(), QStringLiteral("Nothing sold in this period."));
        SalesChart* chart = page->paymentsAndChart()->chart();
        for (size_t i = 0; i < chart->bars().size(); ++i) QCOMPARE(chart->barHeight(i), 2.0);

        state->data().sales.push_back(saleOf(at(3, 10, 11, 0), kPara, PayMethod::cash));
        state->data().sales.push_back(saleOf(at(3, 10, 11, 5), kPara, PayMethod::cash, SaleKind::refund));
        state->notify();
        QCOMPARE(tileNote(page, "Takings"), QStringLiteral("Sales: 1 · Refunds: 1"));
        QVERIFY(payments->rows().isEmpty());
        QVERIFY(payments->emptyText()->isVisible());
        // The product sold and refunded still stands among the products of the period.
        QCOMPARE(rowTexts(page->bestSellerRows()), QStringList{"Paracetamol 500 mg Tablet | 0 sold · " + usd(0)});
        QCOMPARE(tileValue(page, "Gross profit"), usd(0));
    }

    // The start-up load holds the sales of 92 days before it; a period reaching further back (the
    // clock set back since) has its documents read before its figures are made.
    void anOlderPeriodLoadsItsDocumentsFirst() {
        writeSales({saleOf(LocalTime::fromParts(2024, 11, 20, 9, 30), kPara, PayMethod::cash),
                    saleOf(LocalTime::fromParts(2024, 12, 9, 17, 0), kPara, PayMethod::card)});
        now = LocalTime::fromParts(2025, 3, 15, 9, 0);  // 20 November and 9 December are older than 92 days
        makeState();
        QVERIFY(state->data().sales.empty());
        now = LocalTime::fromParts(2024, 12, 10, 9, 0);
        showPage();
        QCOMPARE(tileValue(page, "Takings"), usd(0));
        tap(ReportRange::month);
        QCOMPARE(state->data().sales.size(), size_t(2));
        QCOMPARE(page->seenSalesCount(), 2);
        QCOMPARE(tileValue(page, "Takings"), usd(600));
        QCOMPARE(tileNote(page, "Takings"), QStringLiteral("Sales: 2"));
        SalesChart* chart = page->paymentsAndChart()->chart();
        QCOMPARE(chart->bars().front().label, QStringLiteral("11"));  // 11 November
        QCOMPARE(chart->bars()[9].value, Money(300));                 // 20 November
        QCOMPARE(chart->bars()[28].value, Money(300));                // 9 December
    }

    // 45 products at or below their level: the title counts them all, the card lists the 30 with
    // the lowest stock, those at 0 or below in the bad colour.
    void theLowStockCard() {
        makeState();
        for (int i = 0; i < 45; ++i) {
            auto p = stocked(QStringLiteral("Low %1").arg(i, 2, 10, QLatin1Char('0')), double(45 - i) / 10.0 - 1.0);
            state->data().products.insertOrAssign(p->id, p);
        }
        auto plenty = stocked(QStringLiteral("Plenty"), 80);
        state->data().products.insertOrAssign(plenty->id, plenty);
        showPage();
        QCOMPARE(page->lowStockCard()->title()->text(), QStringLiteral("Low stock (45)"));
        const QList<ReportRow*> rows = page->lowStockRows()->rows();
        QCOMPARE(rows.size(), 30);
        QCOMPARE(rows[0]->label(), QStringLiteral("Low 44"));
        QCOMPARE(rows[0]->value(), QStringLiteral("-0.9 box left"));
        QCOMPARE(rows[0]->tone(), RowTone::bad);
        QCOMPARE(rows[9]->value(), QStringLiteral("0 box left"));
        QCOMPARE(rows[9]->tone(), RowTone::bad);
        QCOMPARE(rows[10]->value(), QStringLiteral("0.1 box left"));
        QCOMPARE(rows[10]->tone(), RowTone::warn);
        QCOMPARE(rows[29]->label(), QStringLiteral("Low 15"));
        QVERIFY(!page->lowStockRows()->emptyText()->isVisible());

        // A long name is cut with an ellipsis and keeps its value whole.
        auto longName = stocked(QStringLiteral("Very long product name ").repeated(12), -5);
        state->data().products.insertOrAssign(longName->id, longName);
        state->notify();
        QCOMPARE(page->lowStockCard()->title()->text(), QStringLiteral("Low stock (46)"));
        ReportRow* top = page->lowStockRows()->rows()[0];
        QCOMPARE(top->label(), longName->name);
        QVERIFY(top->shownLabel().endsWith(QChar(0x2026)));
        QCOMPARE(top->value(), QStringLiteral("-5 box left"));

        // In another language the unit is shown in it, as on every other screen.
        test::LanguageScope arabic(QStringLiteral("ar"));
        state->notify();
        const QString value = page->lowStockRows()->rows()[0]->value();
        QVERIFY2(value.contains(QString::fromUtf8("علبة")) && !value.contains(QStringLiteral("box")), qPrintable(value));
    }

    // The expiry card follows the notifications of the page: a sale that leaves its batches as they
    // were keeps its rows as they stand; a batch that changes shows at once.
    void theExpiryCardKeepsItsRowsUntilABatchChanges() {
        makeState();
        auto insulin = stocked(QStringLiteral("Insulin pen"), 12);
        insulin->batches = {Batch{QStringLiteral("B7"), kNow.addDays(5), 12}};
        state->data().products.insertOrAssign(insulin->id, insulin);
        showPage();
        auto details = [this] {
            QStringList out;
            for (QLabel* l : page->expiryCard()->findChildren<QLabel*>(QStringLiteral("expiryDetails"))) out << l->text();
            return out;
        };
        QCOMPARE(details(), QStringList{QStringLiteral("Batch B7 · Expires 15 Mar 2025 (5 days) · 12 packs")});
        const QPointer<QWidget> row = page->expiryCard()->findChild<QWidget*>(QStringLiteral("expiryRow"));
        QVERIFY(row);

        state->data().sales.push_back(saleOf(at(3, 10, 15, 45), kPara, PayMethod::card));
        state->notify();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(tileValue(page, "Takings"), usd(300));
        QVERIFY(row);

        auto sold = std::make_shared<Product>(*insulin);
        sold->batches.front().qty = 10;
        state->data().products.insertOrAssign(sold->id, sold);
        state->notify();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the rows replaced
        QCOMPARE(details(), QStringList{QStringLiteral("Batch B7 · Expires 15 Mar 2025 (5 days) · 10 packs")});
    }

    void theBlockStacksOnANarrowWindow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("wide") << 1200 << true << false;
        QTest::newRow("wide, right to left") << 1200 << true << true;
        QTest::newRow("narrow") << 700 << false << false;
    }
    void theBlockStacksOnANarrowWindow() {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        QFETCH(bool, rightToLeft);
        writeSales(shopSales());
        makeState();
        showPage(width, 800);
        if (rightToLeft) page->setLayoutDirection(Qt::RightToLeft);
        QCoreApplication::processEvents();
        PaymentsAndChart* block = page->paymentsAndChart();
        QTRY_COMPARE(block->height(), block->heightForWidth(block->width()));
        const QRect payments = block->paymentsCard()->geometry();
        const QRect chart = block->chartCard()->geometry();
        QCOMPARE(block->sideBySide(), sideBySide);
        if (sideBySide) {
            QVERIFY(block->width() >= PaymentsAndChart::kSideBySideWidth);
            QCOMPARE(payments.top(), chart.top());
            QCOMPARE(payments.width(), (block->width() - 16) / 3);
            QCOMPARE(payments.width() + 16 + chart.width(), block->width());
            if (rightToLeft) QCOMPARE(chart.right() + 16 + 1, payments.left());
            else QCOMPARE(payments.right() + 16 + 1, chart.left());
        } else {
            QCOMPARE(payments.width(), block->width());
            QCOMPARE(chart.width(), block->width());
            QVERIFY(chart.top() > payments.bottom());
        }
        QCOMPARE(block->height(), std::max(payments.bottom(), chart.bottom()) + 1);
    }

    // The tiles' notes, average and margin colour on summaries made for them: sale and refund
    // counts, the average per sale, refunds, and a margin below and above zero.
    void tilesOfChosenSummaries() {
        ReportSummary r;
        r.salesCount = 3;
        r.refundCount = 1;
        r.collected = 900;
        r.refunded = 100;
        QList<StatTile> tiles = reportTiles(r, Currency(), lightStatusColors());
        QCOMPARE(tiles[0].note, std::optional<QString>(QStringLiteral("Sales: 3 · Refunds: 1")));
        QCOMPARE(tiles[3].value, usd(333));
        QCOMPARE(tiles[5].note, std::optional<QString>(QStringLiteral("refunds ") + usd(100)));

        r = ReportSummary();
        r.net = 1000;
        r.cost = 1250;
        tiles = reportTiles(r, Currency(), lightStatusColors());
        QCOMPARE(tiles[2].value, usd(-250));
        QCOMPARE(tiles[2].note, std::optional<QString>(QStringLiteral("-25.0% margin")));
        QCOMPARE(tiles[2].color, std::optional<QColor>(lightStatusColors().bad));
        r.cost = 750;
        QCOMPARE(reportTiles(r, Currency(), lightStatusColors())[2].note,
                 std::optional<QString>(QStringLiteral("25.0% margin")));
        QCOMPARE(marginPercent(-0.00001), QStringLiteral("0.0"));
    }

    void theExportButtonOpensTheExportPanel() {
        writeSales(shopSales());
        makeState();
        showPage();
        QVERIFY(page->exportButton()->isEnabled());
        QCOMPARE(page->exportButton()->text(), QStringLiteral("Export CSV"));
        bool opened = false;
        QTimer::singleShot(20, this, [&] {
            Panel* p = Panel::topmost(window.get());
            opened = p && p->title() == QStringLiteral("Export");
            if (p) p->dismiss();
        });
        QTest::mouseClick(page->exportButton(), Qt::LeftButton);
        QTRY_VERIFY(opened);
    }

    void pictures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("range");
        QTest::newRow("light") << "light" << "en" << false << 1200 << int(ReportRange::today);
        QTest::newRow("light, by day") << "light-month" << "en" << false << 1200 << int(ReportRange::month);
        QTest::newRow("dark") << "dark" << "en" << true << 1200 << int(ReportRange::week);
        QTest::newRow("narrow") << "narrow" << "en" << false << 400 << int(ReportRange::month);
        QTest::newRow("arabic") << "arabic" << "ar" << false << 1200 << int(ReportRange::today);
        QTest::newRow("arabic, narrow, dark") << "arabic-narrow-dark" << "ar" << true << 400 << int(ReportRange::week);
    }
    void pictures() {
        QFETCH(QString, name);
        QFETCH(QString, language);
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(int, range);
        applyUiLanguage(language);
        if (dark) applyTheme(*qApp, darkTheme());
        std::vector<Sale> sales = shopSales();
        // A busier month: a few sales on most days, at several hours.
        for (int d = 0; d < 28; ++d) {
            const LocalTime day = kNow.addDays(-d - 1);
            for (int k = 0; k < 1 + (d * 7) % 5; ++k)
                sales.push_back(saleOf(LocalTime::fromParts(2025, day.month(), day.day(), 8 + (d + 3 * k) % 11, 10 * k),
                                       {"gauze", "Sterile gauze swabs 10 x 10 cm", double(1 + k), 350, 150},
                                       k % 2 ? PayMethod::card : PayMethod::cash));
        }
        for (int h : {8, 11, 12, 13, 17, 19})
            sales.push_back(saleOf(at(3, 10, h, 40), {"vitc", "Vitamin C 1000 mg", double(h % 4 + 1), 450, 200},
                                   PayMethod::card));
        writeSales(sales);
        makeState();
        test::LanguageScope scope(language);  // after the load, which chooses the language of the settings
        for (int i = 0; i < 4; ++i) {
            auto p = stocked(QStringLiteral("Amoxicillin 250 mg capsules %1").arg(i + 1), double(i) - 1);
            state->data().products.insertOrAssign(p->id, p);
        }
        // Two batches past their date and one within the warning window, for the expiry card.
        for (int i = 0; i < 3; ++i) {
            auto p = stocked(QStringLiteral("Insulin pen 100 IU/ml %1").arg(i + 1), 12);
            p->batches = {Batch{QStringLiteral("B%1").arg(i + 1), kNow.addDays(i * 12 - 10), 12}};
            state->data().products.insertOrAssign(p->id, p);
        }
        showPage(width, 900);
        QCOMPARE(page->layoutDirection(), language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        page->selectRange(ReportRange(range));
        QVERIFY(page->report());
        shoot(name);
        applyUiLanguage(QStringLiteral("en"));
    }
};

QTEST_MAIN(ReportsPageTest)
#include "reports_page_test.moc"
