// The expiry date picker driven offscreen: the day its grid highlights is the day OK gives, as
// opened, after paging months and after a tap or a key; with pictures in the three looks.
#include "catalogue/screens/expiry_date_picker.h"

#include "catalogue/screens/catalogue_screen_fixture.h"

#include <QCalendarWidget>
#include <QTableView>
#include <QToolButton>

using namespace calvera;
using namespace calvera::catalogue_screens;

class ExpiryDatePickerTest : public QObject, public ScreenFixture {
    Q_OBJECT

private:
    QCalendarWidget* calendar() const { return inPanel<QCalendarWidget>("expiryCalendar"); }
    QTableView* grid() const { return calendar()->findChild<QTableView*>(); }
    // The day numbers of the grid's selected cells, and of its current cell (where keys move from).
    QStringList highlightedDays() const {
        QStringList out;
        for (const QModelIndex& i : grid()->selectionModel()->selectedIndexes()) out << i.data().toString();
        return out;
    }
    QString currentDay() const { return grid()->currentIndex().data().toString(); }
    // The grid cell showing day of the page's month.
    QModelIndex cellOf(int day) const {
        QAbstractItemModel* model = grid()->model();
        bool inMonth = false;
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex i = model->index(row, column);
                bool number = false;
                const int shown = i.data().toInt(&number);
                if (!number) continue;
                if (shown == 1) inMonth = !inMonth;  // the 1st opens the page's month and then the next one's
                if (inMonth && shown == day) return i;
            }
        return {};
    }
    void expectHighlighted(const QDate& date) const {
        QCOMPARE(calendar()->selectedDate(), date);
        QCOMPARE(highlightedDays(), QStringList{QString::number(date.day())});
        QCOMPARE(currentDay(), QString::number(date.day()));
        QCOMPARE(calendar()->monthShown(), date.month());
        QCOMPARE(calendar()->yearShown(), date.year());
    }
    // Presses OK and gives the date the panel closed with.
    std::optional<LocalTime> choose(Panel* picker) {
        std::optional<LocalTime> chosen;
        connect(picker, &Panel::finished, this, [picker, &chosen] {
            if (picker->result())
                if (const LocalTime* date = std::any_cast<LocalTime>(&*picker->result())) chosen = *date;
        });
        QTest::mouseClick(inPanel<QPushButton>("chooseDate"), Qt::LeftButton);
        return chosen;
    }

    // Opens the picker on initial: its grid marks shown, and OK gives shown.
    void highlightsAndGives(const QDate& initial, const QDate& shown) {
        const std::optional<LocalTime> start = initial.isValid() ? std::optional(LocalTime::fromDate(initial)) : std::nullopt;
        Panel* picker = openExpiryDatePicker(window.get(), start, kNow);
        QVERIFY(picker);
        QCoreApplication::processEvents();
        expectHighlighted(shown);
        QCOMPARE(choose(picker), LocalTime::fromDate(shown));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(loadFonts()); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void theHighlightedDayIsTheChosenDay_data() {
        QTest::addColumn<QDate>("initial");  // invalid: none
        QTest::addColumn<QDate>("shown");
        QTest::newRow("17 December") << QDate(2025, 12, 17) << QDate(2025, 12, 17);
        QTest::newRow("10 December") << QDate(2025, 12, 10) << QDate(2025, 12, 10);
        QTest::newRow("a Sunday at a week's end") << QDate(2025, 8, 31) << QDate(2025, 8, 31);
        QTest::newRow("a Monday at a week's start") << QDate(2026, 3, 2) << QDate(2026, 3, 2);
        QTest::newRow("none: a year from today") << QDate() << QDate(2026, 6, 1);
        QTest::newRow("before the range") << QDate(2001, 5, 5) << QDate(2020, 1, 1);
        QTest::newRow("after the range") << QDate(2044, 5, 5) << QDate(2040, 1, 1);
    }
    // In every look: placing the calendar in the window gives it the window's locale, whose week
    // may start on another day than the default locale's (Arabic: Saturday).
    void theHighlightedDayIsTheChosenDay() {
        QFETCH(QDate, initial);
        QFETCH(QDate, shown);
        for (const Look& look : kLooks) {
            applyLook(look);
            highlightsAndGives(initial, shown);
        }
    }
    // The locale changing while the picker is open (a week starting on another day moves every
    // day to another cell): the highlight follows the selected day.
    void theHighlightFollowsALocaleChange_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("week from Saturday") << QStringLiteral("ar_EG");
        QTest::newRow("week from Monday") << QStringLiteral("en_GB");
        QTest::newRow("week from Sunday") << QStringLiteral("en_US");
    }
    void theHighlightFollowsALocaleChange() {
        QFETCH(QString, locale);
        Panel* picker = openExpiryDatePicker(window.get(), LocalTime::fromParts(2025, 12, 17), kNow);
        QVERIFY(picker);
        calendar()->setLocale(QLocale(locale));
        QCoreApplication::processEvents();
        QCOMPARE(calendar()->firstDayOfWeek(), QLocale(locale).firstDayOfWeek());
        expectHighlighted(QDate(2025, 12, 17));
        QCOMPARE(choose(picker), LocalTime::fromParts(2025, 12, 17));
    }

    // Paging months, then a tap on a day and keys: the highlight stays on the day OK gives.
    void theHighlightFollowsTapsAndKeysAfterPaging() {
        Panel* picker = openExpiryDatePicker(window.get(), LocalTime::fromParts(2025, 12, 17), kNow);
        QVERIFY(picker);
        auto* next = calendar()->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"));
        auto* previous = calendar()->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"));
        QVERIFY(next && previous);
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(previous, Qt::LeftButton);
        QCOMPARE(calendar()->monthShown(), 1);
        const QModelIndex tenth = cellOf(10);
        QVERIFY(tenth.isValid());
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->visualRect(tenth).center());
        expectHighlighted(QDate(2026, 1, 10));
        QTest::keyClick(grid(), Qt::Key_Right);
        QTest::keyClick(grid(), Qt::Key_Down);
        expectHighlighted(QDate(2026, 1, 18));
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(previous, Qt::LeftButton);
        expectHighlighted(QDate(2026, 1, 18));
        QCOMPARE(choose(picker), LocalTime::fromParts(2026, 1, 18));
    }

    void pictures() {
        for (const Look& look : kLooks) {
            applyLook(look);
            Panel* picker = openExpiryDatePicker(window.get(), LocalTime::fromParts(2025, 12, 17), kNow);
            QVERIFY(picker);
            shoot(*window, QStringLiteral("expiry-date-picker-") + QString::fromLatin1(look.name));
            picker->dismiss();
        }
        // Narrow: the picker fills the window, its grid holding the focus.
        applyLook(kLooks[0]);
        window->resize(420, 720);
        Panel* picker = openExpiryDatePicker(window.get(), LocalTime::fromParts(2025, 12, 17), kNow);
        QVERIFY(picker);
        grid()->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(highlightedDays(), QStringList{QStringLiteral("17")});
        shoot(*window, QStringLiteral("expiry-date-picker-narrow"));
        picker->dismiss();
    }
};

QTEST_MAIN(ExpiryDatePickerTest)
#include "expiry_date_picker_test.moc"
