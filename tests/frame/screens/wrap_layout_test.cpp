// The wrapping rows layout: where the rows wrap, where they sit on the line in either direction,
// how items line up within a row, and what it asks for.
#include "frame/screens/wrap_layout.h"

#include <QWidget>
#include <QtTest>

#include <iterator>

using namespace calvera;

namespace {

// Margins 5, 3, 7, 4 leave a line from x 5 to 112 at a width of 120; items 10 apart.
constexpr int kSpacing = 10;
const QSize kSizes[] = {{40, 20}, {30, 30}, {50, 30}, {60, 20}};
constexpr int kHidden = 1;  // takes no room anywhere

// Asks for its size through its hints only, so that the layout may narrow it.
class Box : public QWidget {
public:
    Box(QSize size, QWidget* parent) : QWidget(parent), size_(size) {}
    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return size_; }

private:
    QSize size_;
};

}  // namespace

Q_DECLARE_METATYPE(calvera::WrapLayout::Hint)

class WrapLayoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rows_data() {
        QTest::addColumn<Qt::Alignment>("align");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<WrapLayout::Hint>("hint");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QRect>>("expected");  // the shown items, in order
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("sizeHint");
        const Qt::Alignment start = Qt::AlignLeading | Qt::AlignTop;
        const Qt::Alignment end = Qt::AlignTrailing | Qt::AlignVCenter;
        const QSize oneRow(40 + 10 + 50 + 10 + 60 + 12, 30 + 7);
        const QSize minimum(60 + 12, 30 + 7);
        // 40 and 50 share the first row (100 of 108); 60 wraps onto the second.
        QTest::newRow("start") << start << false << WrapLayout::Hint::OneRow << 120
                               << QList<QRect>{{5, 3, 40, 20}, {55, 3, 50, 30}, {5, 43, 60, 20}} << 67
                               << oneRow;
        QTest::newRow("end") << end << false << WrapLayout::Hint::Minimum << 120
                             << QList<QRect>{{13, 8, 40, 20}, {63, 3, 50, 30}, {53, 43, 60, 20}} << 67
                             << minimum;
        QTest::newRow("start, right to left")
            << start << true << WrapLayout::Hint::Minimum << 120
            << QList<QRect>{{73, 3, 40, 20}, {13, 3, 50, 30}, {53, 43, 60, 20}} << 67 << minimum;
        QTest::newRow("end, right to left")
            << end << true << WrapLayout::Hint::OneRow << 120
            << QList<QRect>{{65, 8, 40, 20}, {5, 3, 50, 30}, {5, 43, 60, 20}} << 67 << oneRow;
        // A line of 38: one item a row, each cut to the line, at its start whatever the alignment.
        QTest::newRow("narrower than the items, end, right to left")
            << end << true << WrapLayout::Hint::Minimum << 50
            << QList<QRect>{{5, 3, 38, 20}, {5, 33, 38, 30}, {5, 73, 38, 20}} << 97 << minimum;
    }
    void rows() {
        QFETCH(Qt::Alignment, align);
        QFETCH(bool, rtl);
        QFETCH(WrapLayout::Hint, hint);
        QFETCH(int, width);
        QFETCH(QList<QRect>, expected);
        QFETCH(int, height);
        QFETCH(QSize, sizeHint);

        QWidget parent;
        parent.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        auto* layout = new WrapLayout(&parent, align, kSpacing, hint);
        layout->setContentsMargins(5, 3, 7, 4);
        QList<QWidget*> shown;
        for (int i = 0; i < int(std::size(kSizes)); ++i) {
            auto* item = new Box(kSizes[i], &parent);
            layout->addWidget(item);
            // Shown or hidden on its own: the parent is never shown.
            item->setVisible(i != kHidden);
            if (i != kHidden) shown.append(item);
        }

        QCOMPARE(layout->heightForWidth(width), height);
        QCOMPARE(layout->sizeHint(), sizeHint);
        layout->setGeometry(QRect(0, 0, width, height));
        for (int i = 0; i < shown.size(); ++i) QCOMPARE(shown[i]->geometry(), expected[i]);
    }
};

QTEST_MAIN(WrapLayoutTest)
#include "wrap_layout_test.moc"
