/*
 * Runs the CSV export from the choice to the saved file. exportReport shows the panel built by
 * exportChoice, whose rows close it with an ExportChoice, then has the AppState load the period
 * and goes on in a continuation once the summary is ready. saveExport builds the text and offers
 * it for saving. The page can go away during any of these waits, so it is held in a QPointer and
 * tested again after each one.
 */
#include "reports/screens/report_export.h"

#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/controls.h"
#include "frame/screens/file_dialogs.h"
#include "frame/screens/guarded.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/translations.h"
#include "reports/report_csv.h"
#include "reports/report_summary.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <vector>

namespace calvera {

namespace {

// One choice of the panel: an icon, a title and a line below it; a click or Enter chooses it.
class ExportChoiceRow : public QFrame {
public:
    ExportChoiceRow(const QString& icon, const QString& title, const QString& subtitle,
                    std::function<void()> chosen, QWidget* parent = nullptr)
        : QFrame(parent), chosen_(std::move(chosen)) {
        setCursor(Qt::PointingHandCursor);
        // Lets the Tab key reach the row, without which keyPressEvent would never be called for
        // keyboard users.
        setFocusPolicy(Qt::StrongFocus);
        // The frame has no text of its own, so assistive tools get the title as its name.
        setAccessibleName(title);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 10, 8, 10);
        row->setSpacing(16);
        row->addWidget(iconLabel(icon, 24, this), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* head = plainLabel(title, this);
        QFont f = head->font();
        f.setWeight(QFont::DemiBold);
        head->setFont(f);
        QLabel* below = plainLabel(subtitle, this);
        below->setWordWrap(true);
        setMuted(below);
        texts->addWidget(head);
        texts->addWidget(below);
        row->addLayout(texts, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // As with a button, moving off the row before letting go cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) chosen_();
    }
    // Keys that choose nothing go to the base class, which passes them on to the parent widgets.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            chosen_();
        else
            QFrame::keyPressEvent(event);
    }

private:
    // Must hold a callable, as it is called unchecked. It may close the panel around the row:
    // neither handler touches the row after the call.
    std::function<void()> chosen_;
};

// Only the first day names the file: a 7-day period ending on the 12th carries the 6th. Periods
// that start on the same day therefore get the same suggested name.
QString fileDate(const LocalTime& start) {
    return QString::number(start.year()) + u'-' + pad2(start.month()) + u'-' + pad2(start.day());
}

// Writes the export of the summary (or the period's sales) under its file name.
void saveExport(QPointer<QWidget> page, AppState& state, ExportChoice choice, const ReportSummary& report) {
    // Currency and text are complete before the save dialog opens, so later changes to the state
    // do not reach the file.
    const Currency currency = state.data().settings.currency;
    QString name, text;
    if (choice == ExportChoice::Summary) {
        name = QStringLiteral("report-") + fileDate(report.start) + QStringLiteral(".csv");
        text = summaryCsv(report, currency);
    } else {
        // The pointers lead into the state's own list and hold only while it is unchanged;
        // salesCsv is done with them before the dialog.
        std::vector<const Sale*> sales;
        for (const Sale& s : state.data().sales)
            if (saleInRange(s, report.start, report.end)) sales.push_back(&s);
        name = QStringLiteral("sales-") + fileDate(report.start) + QStringLiteral(".csv");
        text = salesCsv(sales, currency);
    }
    const std::optional<bool> saved = runGuarded(page, [&] { return saveTextFile(page, name, text); });
    // Only a true result counts as written; no value or false ends without the message. The page
    // is tested again because it may have closed during the dialog.
    if (saved && *saved && page) showSnack(page, translate(QStringLiteral("Exported.")));
}

}  // namespace

QWidget* exportChoice(QWidget* place) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("exportChoice"));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The rows may outlive place, so their callbacks test the guard before closing the panel.
    QPointer<QWidget> guard(place);
    auto* summary = new ExportChoiceRow(
        QStringLiteral("summarize"), translate(QStringLiteral("Summary report")),
        translate(QStringLiteral("Totals, payments, best sellers")), [guard] {
            if (guard) closePanel(guard, ExportChoice::Summary);
        });
    summary->setObjectName(QStringLiteral("exportSummary"));
    auto* sales = new ExportChoiceRow(
        QStringLiteral("receipt_long"), translate(QStringLiteral("Every sale")),
        translate(QStringLiteral("One row per item sold")), [guard] {
            if (guard) closePanel(guard, ExportChoice::Sales);
        });
    sales->setObjectName(QStringLiteral("exportSales"));
    // The rows were made without a parent; adding them to the layout hands them to widget, which
    // deletes them with itself.
    column->addWidget(summary);
    column->addWidget(sales);
    return widget;
}

void exportReport(QWidget* page, AppState& state, ReportRange range) {
    QPointer<QWidget> guard(page);
    const std::optional<ExportChoice> choice =
        showPanel<ExportChoice>(page, translate(QStringLiteral("Export")), exportChoice, {}, 380);
    // No choice means the panel was dismissed.
    if (!choice || !guard) return;
    // Worked out after the panel closes: opened at 23:59 and answered at 00:01, an export of today
    // covers the new day.
    const PeriodBounds bounds = rangeBounds(range, state.now());
    // The figures of the whole period: its documents are loaded before anything is written.
    state.loadReport(bounds.start, bounds.end)
        .then(page,
              [guard, &state, choice](QFuture<ReportSummary> loaded) {
                  // Taking the future rather than the summary makes this run after a failed load
                  // too. With page as context it runs in the page's thread, where widgets may be
                  // used. The state is held by reference and must outlive the load.
                  ReportSummary report;
                  try {
                      // Rethrows whatever loadReport stored in the promise, such as the start-up
                      // load error.
                      report = loaded.result();
                  } catch (...) {
                      reportGuardedFailure(guard, guard ? guard->window() : nullptr, std::current_exception());
                      return;
                  }
                  // The export of every sale reads the state's list, which holds the whole period
                  // only after this load.
                  if (guard) saveExport(guard, state, *choice, report);
              });
}

}  // namespace calvera
