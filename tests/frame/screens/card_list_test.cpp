// The card list shared by the long lists: where a row's card and the square at its end stand in
// either direction, the focus ring painted on a shown view, and the row model that keeps the
// view's place when its rows are rebuilt.
#include "frame/screens/card_list.h"
#include "frame/screens/row_list_model.h"
#include "frame/screens/theme.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace calvera;

namespace {

// A delegate that paints nothing but the shared card.
class BareCards : public CardRowDelegate {
public:
    // Handed to the base constructor as the row height and expected back as the height of the size
    // hint, so the delegate and the test share one number.
    static constexpr int kHeight = 60;
    explicit BareCards(QObject* parent) : CardRowDelegate(kHeight, parent) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The saved state takes the antialiasing hint and whatever paintCard sets on the painter
        // back again, since a view paints its rows with one shared painter.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        paintCard(painter, option, cardRect(option.rect), currentTheme());
        painter->restore();
    }
};

struct Item {
    QString id;
    QString text;
    bool operator==(const Item&) const = default;
};

class ItemModel : public RowListModel<Item> {
public:
    using RowListModel::RowListModel;
    // Gives true when the rows were reset and false when they were updated in place. The function
    // passed on compares the ids alone, so an item whose text changed still counts as the same
    // item; the defaulted operator== of Item compares both fields.
    bool setItems(std::vector<Item> items) {
        return replaceRows(std::move(items), [](const Item& a, const Item& b) { return a.id == b.id; });
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // rowAt gives null for an index outside the rows; an invalid QVariant is then returned, as
        // it is for a role other than the display role.
        const Item* item = rowAt(index);
        return item && role == Qt::DisplayRole ? QVariant(item->text) : QVariant();
    }
};

// The sum of the three channel differences, from 0 for equal colours to 765 for black against
// white. Alpha is left out.
int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

}  // namespace

class CardListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests: focusRingFollowsTheFocus compares painted pixels with the
    // primary colour of the current theme, so the theme has to be set first.
    void initTestCase() { applyTheme(*qApp, lightTheme()); }

    void geometry_data() {
        QTest::addColumn<QRect>("item");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<QRect>("card");
        QTest::addColumn<QRect>("end");
        // The card loses half the gap above and below; the 40-px square stands 4 px from its end
        // (the right, or the left in a right-to-left layout), centred across the card.
        QTest::newRow("ltr at the origin") << QRect(0, 0, 300, 80) << false << QRect(0, 4, 300, 72) << QRect(256, 20, 40, 40);
        QTest::newRow("rtl at the origin") << QRect(0, 0, 300, 80) << true << QRect(0, 4, 300, 72) << QRect(4, 20, 40, 40);
        QTest::newRow("ltr lower down") << QRect(10, 100, 300, 80) << false << QRect(10, 104, 300, 72)
                                        << QRect(266, 120, 40, 40);
        QTest::newRow("rtl lower down") << QRect(10, 100, 300, 80) << true << QRect(10, 104, 300, 72)
                                        << QRect(14, 120, 40, 40);
    }
    void geometry() {
        QFETCH(QRect, item);
        QFETCH(bool, rtl);
        QFETCH(QRect, card);
        QFETCH(QRect, end);
        QCOMPARE(CardRowDelegate::cardRect(item), card);
        // For the item (10, 100, 300, 80) from left to right, the square starts at 10 + 300 - 4 -
        // 40 = 266; from right to left at 10 + 4 = 14. In both its top is 100 + (80 - 40) / 2 =
        // 120.
        QCOMPARE(CardRowDelegate::endSquare(item, rtl ? Qt::RightToLeft : Qt::LeftToRight, 4, 40), end);
        QVERIFY(card.contains(end));
    }

    void rowsAreAsWideAsTheView() {
        BareCards cards(nullptr);
        QStyleOptionViewItem option;
        // An option without a width, as before a view is laid out, has to fall back to 320. With a
        // width, the hint takes it and still ignores the rectangle's height of 10.
        option.rect = QRect(0, 0, 0, 0);
        QCOMPARE(cards.sizeHint(option, {}), QSize(320, BareCards::kHeight));
        option.rect = QRect(0, 0, 512, 10);
        QCOMPARE(cards.sizeHint(option, {}), QSize(512, BareCards::kHeight));
    }

    void rowModelUpdatesInPlaceOnlyForTheSameItems_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<QList<int>>("changed");
        QTest::newRow("nothing new") << QStringList{"a", "b", "c"} << QStringList{"A", "B", "C"} << false << QList<int>{};
        QTest::newRow("one text") << QStringList{"a", "b", "c"} << QStringList{"A", "b2", "C"} << false << QList<int>{1};
        QTest::newRow("two texts") << QStringList{"a", "b", "c"} << QStringList{"a2", "B", "c2"} << false
                                   << QList<int>{0, 2};
        // The ids are the same as before but stand in other rows, and that is enough for a reset;
        // a reset is expected to send no dataChanged.
        QTest::newRow("new order") << QStringList{"b", "a", "c"} << QStringList{"B", "A", "C"} << true << QList<int>{};
        QTest::newRow("one more") << QStringList{"a", "b", "c", "d"} << QStringList{"A", "B", "C", "D"} << true
                                  << QList<int>{};
        QTest::newRow("one fewer") << QStringList{"a", "b"} << QStringList{"A", "B"} << true << QList<int>{};
        QTest::newRow("none") << QStringList{} << QStringList{} << true << QList<int>{};
    }
    void rowModelUpdatesInPlaceOnlyForTheSameItems() {
        QFETCH(QStringList, ids);
        QFETCH(QStringList, texts);
        QFETCH(bool, reset);
        QFETCH(QList<int>, changed);
        ItemModel model;
        // Checks the model's own consistency while its signals arrive, and reports a breach as a
        // failure of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Filling the empty model changes the number of rows, so it counts as a reset. The spies
        // are made afterwards and see only the second call.
        QVERIFY(model.setItems({{"a", "A"}, {"b", "B"}, {"c", "C"}}));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        std::vector<Item> items;
        for (qsizetype i = 0; i < ids.size(); ++i) items.push_back({ids[i], texts[i]});
        QCOMPARE(model.setItems(items), reset);

        QCOMPARE(resets.size(), reset ? 1 : 0);
        QList<int> changedRows;
        // A dataChanged signal carries a first and a last index, so it is spread into single rows.
        // For the changed rows 0 and 2, one signal from 0 to 2 would give 0, 1, 2 and fail.
        for (const QList<QVariant>& signal : changes) {
            const auto from = signal[0].value<QModelIndex>(), to = signal[1].value<QModelIndex>();
            for (int row = from.row(); row <= to.row(); ++row) changedRows << row;
        }
        QCOMPARE(changedRows, changed);
        QCOMPARE(model.rowCount(), int(ids.size()));
        for (int row = 0; row < model.rowCount(); ++row) QCOMPARE(model.index(row).data().toString(), texts[row]);
        // The row just past the end has no valid index; with no rows left that is row 0.
        QVERIFY(!model.data(model.index(model.rowCount()), Qt::DisplayRole).isValid());
    }

    // The current card is ringed in the primary colour only while the list has the keyboard focus.
    void focusRingFollowsTheFocus() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* other = new QLineEdit(&window);
        auto* view = new CardListView(QStringLiteral("cardsUnderTest"), &window);
        // setItemDelegate does not take ownership, so the view is made the delegate's parent.
        view->setItemDelegate(new BareCards(view));
        QStringListModel model({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        view->setModel(&model);
        layout->addWidget(other);
        layout->addWidget(view);
        window.resize(320, 260);
        window.show();
        // A widget has the keyboard focus only in the active window, so the checks of hasFocus
        // below depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        view->setFocus();
        view->setCurrentIndex(model.index(1));
        QTRY_VERIFY(view->hasFocus());

        const Theme& theme = currentTheme();
        // A pixel on the ring at the start edge of a card, half way down.
        const auto edge = [&](int row) {
            // visualRect is in viewport coordinates, which is why the viewport is grabbed and not
            // the view. A fresh grab in each call shows the present focus state.
            const QRect card = CardRowDelegate::cardRect(view->visualRect(model.index(row)));
            return view->viewport()->grab().toImage().pixelColor(card.left(), card.center().y());
        };
        // Antialiasing may blend the ring's pixel, so it only has to be near the primary colour.
        // The limits 40 and 80 leave a gap between ringed and not ringed.
        QVERIFY2(distance(edge(1), theme.primary) < 40, qPrintable(edge(1).name()));
        QVERIFY2(distance(edge(0), theme.primary) > 80, qPrintable(edge(0).name()));

        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QVERIFY2(distance(edge(1), theme.primary) > 80, qPrintable(edge(1).name()));
        // Row 1 is still the current row, yet at this pixel it must look just like row 0, which is
        // not.
        QCOMPARE(edge(1), edge(0));
    }
};

QTEST_MAIN(CardListTest)
#include "card_list_test.moc"
