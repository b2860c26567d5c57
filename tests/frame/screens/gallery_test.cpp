// Builds every shared control and saves pictures of them in the light and dark themes and in a
// right-to-left language, for a person to look at (CALVERA_SHOTS names the folder).
#include "frame/title_bar/fonts.h"
#include "frame/screens/controls.h"
#include "frame/screens/language_picker.h"
#include "frame/screens/money_field.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/stat_tiles.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "screen_shots.h"
#include "support/look.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace calvera;

namespace {

using test::kLooks;

// The captions go through translate(), so this row changes with the language of the look, while
// most other texts on the page are fixed. The stretch at the end keeps the buttons at their own
// width on the leading side, which is the right in a right-to-left language.
QWidget* buttonRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeButton(ButtonVariant::Filled, translate(QStringLiteral("Close"))));
    layout->addWidget(makeButton(ButtonVariant::Outlined, translate(QStringLiteral("Cancel"))));
    layout->addWidget(makeButton(ButtonVariant::Text, translate(QStringLiteral("Language"))));
    layout->addStretch(1);
    return row;
}

// Status colours and translated captions are fetched while the page is built, so the look has to
// be applied before this runs.
QWidget* buildPage(QWidget* window) {
    auto* scroll = new QScrollArea(window);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    const StatusColors status = statusColors(window);
    // The tags let the picture show how a title that contains markup is drawn.
    column->addWidget(new SectionTitle(QStringLiteral("Today <b>x</b>")));
    // The tiles mix the cases that shape the layout: with and without a note, with and without a
    // colour, and one whose label, amount and note are all oversized.
    QList<StatTile> tiles = {
        {QStringLiteral("Sales"), QStringLiteral("$1,234.50"), QStringLiteral("12 sales"), std::nullopt},
        {QStringLiteral("Profit"), QStringLiteral("$310.20"), std::nullopt, status.good},
        {QStringLiteral("Owed by customers, a label long enough to wrap onto a second line and more"),
         QStringLiteral("$99,999,999,999.99"), QStringLiteral("a note far too long to fit on its one line in the tile"),
         status.warn},
        {QStringLiteral("Expired"), QStringLiteral("3"), std::nullopt, status.bad},
        {QStringLiteral("Refunds"), QStringLiteral("$0.00"), std::nullopt, std::nullopt},
        {QStringLiteral("Stock value"), QStringLiteral("$48,120.00"), QStringLiteral("at cost"), status.info},
    };
    column->addWidget(new StatTiles(tiles));

    auto* badges = new QWidget;
    auto* badgeRow = new QHBoxLayout(badges);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->addWidget(new ColorBadge(QStringLiteral("In stock"), status.good));
    badgeRow->addWidget(new ColorBadge(QStringLiteral("Low"), status.warn));
    badgeRow->addWidget(new ColorBadge(QStringLiteral("Expired"), status.bad));
    badgeRow->addWidget(new ColorBadge(QStringLiteral("Rx"), status.info));
    badgeRow->addStretch(1);

    auto* fields = new QWidget;
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    // Two currencies stand one above the other for comparison: the default one, and one built with
    // the euro sign. The second amount is a bare 7, without decimals.
    auto* before = new MoneyField(Currency(), QStringLiteral("Amount"), false, QStringLiteral("Cash in the drawer"));
    before->setText(QStringLiteral("12.50"));
    fieldColumn->addWidget(before);
    auto* after = new MoneyField(Currency{QStringLiteral("EUR"), QStringLiteral("€"), 2, true},
                                 QStringLiteral("Amount"));
    after->setText(QStringLiteral("7"));
    fieldColumn->addWidget(after);
    fieldColumn->addWidget(badges);
    fieldColumn->addWidget(buttonRow(fields));
    column->addWidget(new TitledCard(QStringLiteral("Card title"), fields));

    auto* radios = new QWidget;
    auto* radioColumn = new QVBoxLayout(radios);
    radioColumn->setContentsMargins(0, 0, 0, 0);
    radioColumn->addWidget(new RadioRow(QStringLiteral("Same as this device"), QStringLiteral("English"), true));
    radioColumn->addWidget(new RadioRow(QStringLiteral("Deutsch"), QString(), false));
    column->addWidget(new TitledCard(QStringLiteral("Radio rows"), radios));
    // Takes up the spare height, so that the cards keep their own height in a tall window.
    column->addStretch(1);
    // The page was made without a parent; from here the scroll area owns it.
    scroll->setWidget(page);
    return scroll;
}

}  // namespace

// Each data row is one look. It is taken through a wide window and then a narrow one, and every
// state is saved as a picture whose name starts with the look's.
class GalleryTest : public QObject {
    Q_OBJECT

private:
    // Replaced by every makeWindow() call, which destroys the former window together with its
    // child widgets; pointers into it must not be used after that.
    std::unique_ptr<QWidget> window;

    // Pending events run first, so that layout changes just made are in the picture. A name ending
    // in "-page" gives a file ending in "-page.png". A failed check marks the test as failed but
    // returns only from this helper, so gallery() carries on.
    void save(const QString& name) {
        QCoreApplication::processEvents();
        const QImage image = window->grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(shots::save(image, QStringLiteral("controls-%1.png").arg(name)));
    }

    void makeWindow(int width, int height) {
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(buildPage(window.get()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(loadFonts());
    }
    // The language belongs to the process, so it is put back to English, after the window is gone.
    void cleanupTestCase() {
        window.reset();
        setLanguage(QStringLiteral("en"));
        applyUiLanguage(QStringLiteral("en"));
    }

    void gallery_data() {
        QTest::addColumn<int>("look");
        // The row carries an index into kLooks, so a look added to that table gets its own row and
        // pictures with no change here.
        for (int i = 0; i < int(std::size(kLooks)); ++i) QTest::newRow(kLooks[i].name) << i;
    }
    void gallery() {
        QFETCH(int, look);
        const test::Look& l = kLooks[look];
        test::applyLook(l);
        const QString name = QString::fromLatin1(l.name);
        makeWindow(960, 820);
        // Only a look whose language is "ar" is expected to run right to left.
        QCOMPARE(window->layoutDirection(), QString::fromLatin1(l.language) == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        save(name + QStringLiteral("-page"));

        // {e} is filled from the map: in English the message reads "Something went wrong: disk
        // full".
        showSnack(window.get(), translate(QStringLiteral("Something went wrong: {e}"), {{QStringLiteral("e"), QStringLiteral("disk full")}}), true);
        save(name + QStringLiteral("-snack-error"));
        showSnack(window.get(), QStringLiteral("Stock received."));
        save(name + QStringLiteral("-snack"));
        // Otherwise the message could still be showing in the panel pictures that follow.
        MessageHost::find(window.get())->hideMessage();

        // A dialog panel with a form and wrapping actions.
        Panel* panel = openPanel(window.get(), QStringLiteral("Payment from <b>Amal</b>"), [](QWidget*) {
            auto* form = new QWidget;
            auto* column = new QVBoxLayout(form);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(new MoneyField(Currency(), QStringLiteral("Amount"), true, QStringLiteral("Owes $12.00")));
            column->addWidget(plainLabel(QStringLiteral("A longer explanation that wraps onto more than one line inside the dialog's content area.")));
            // Index 1 is the label because the money field was added first, at 0; a widget
            // inserted above it would shift the index.
            qobject_cast<QLabel*>(column->itemAt(1)->widget())->setWordWrap(true);
            return form;
        }, [](QWidget*) {
            return QList<QWidget*>{makeButton(ButtonVariant::Outlined, translate(QStringLiteral("Cancel"))),
                                   makeButton(ButtonVariant::Filled, QStringLiteral("Save payment"))};
        }, 420);
        // At 960 wide the panel opens as a dialog; the 420 wide window below gets a full page
        // instead.
        QCOMPARE(panel->mode(), Panel::Mode::Dialog);
        showSnack(panel, QStringLiteral("Enter an amount."), true);
        save(name + QStringLiteral("-panel-dialog"));
        panel->dismiss();

        Panel* question = openConfirm(window.get(), QStringLiteral("Delete <b>Zinc</b>?"),
                                      QStringLiteral("Products that were sold are hidden instead of deleted, so old receipts stay complete."),
                                      QStringLiteral("Delete"), true);
        save(name + QStringLiteral("-confirm"));
        question->dismiss();
        MessageHost::find(window.get())->hideMessage();

        // pickLanguage() does not return until its panel closes, so the picture and the dismissal
        // are queued beforehand and run while it waits. Queued after the call, they would never be
        // reached.
        QTimer::singleShot(0, this, [this, name] {
            save(name + QStringLiteral("-language"));
            Panel::topmost(window.get())->dismiss();
        });
        // Dismissed without a choice, the picker returns an empty result.
        QVERIFY(!pickLanguage(window.get(), QStringLiteral("de")));

        // A narrow window: the panel is a full page.
        makeWindow(420, 760);
        Panel* page = openPanel(window.get(), QStringLiteral("Open shift"), [](QWidget*) {
            return new MoneyField(Currency(), QStringLiteral("Cash in drawer now (float)"), true);
        }, [](QWidget*) { return QList<QWidget*>{makeButton(ButtonVariant::Filled, QStringLiteral("Open shift"))}; }, 400);
        QCOMPARE(page->mode(), Panel::Mode::Page);
        save(name + QStringLiteral("-panel-page"));
        page->dismiss();
        // Taken once the panel is dismissed, this shows the controls themselves at the narrow
        // width.
        save(name + QStringLiteral("-narrow"));
    }
};

// Supplies main() with the QApplication that widgets need. The moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(GalleryTest)
#include "gallery_test.moc"
