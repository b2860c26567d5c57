// The Products section driven offscreen: from an empty shop through the example products, the
// search, the editor, a count, a receipt, an import and the export, with the list, the counts and
// the stock value following each; the badges, counts and filters over a catalogue with a product
// of each kind; pictures in the light, dark, narrow and Arabic looks.
#include "catalogue/screens/products_screen.h"

#include "catalogue/screens/catalogue_screen_fixture.h"
#include "catalogue/screens/product_list.h"
#include "frame/screens/file_dialogs.h"
#include "frame/screens/money_field.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>

using namespace calvera;
using namespace calvera::catalogue_screens;

// Drives a ProductsScreen hosted in the fixture's window over the fixture's state, and checks what
// a user would see. A test sets the look, the window size and the catalogue first, and then calls
// openScreen(). The helpers act through the widgets, found by object name, and read the outcome
// back from the list model, the summary label and the chips. Work that finishes through the event
// loop, such as an opening panel or a save, is awaited with the QTRY macros before the next step
// builds on it.
class ProductsScreenTest : public QObject, public ScreenFixture {
    Q_OBJECT

private:
    // Owned by the window through Qt's parent link, so it is never deleted here; init() clears it
    // so that a test cannot pick up the pointer of an earlier one.
    ProductsScreen* screen = nullptr;

    // The layout has to be settled before rows are clicked or places measured, hence the events
    // processed at the end.
    void openScreen() {
        screen = new ProductsScreen(*state, window.get());
        window->layout()->addWidget(screen);
        QCoreApplication::processEvents();
    }
    ProductListModel* model() { return screen->listModel(); }
    QString summary() { return screen->findChild<QLabel*>(QStringLiteral("productsSummary"))->text(); }
    QString chip(const char* name) { return screen->findChild<QAbstractButton*>(QString::fromLatin1(name))->text(); }
    // Reads the rows in display order, so the result reflects the current sorting, search and
    // filter rather than the whole catalogue.
    QStringList names() {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r) out << model()->index(r).data().toString();
        return out;
    }
    int rowOf(const QString& name) { return int(names().indexOf(name)); }
    // The name has to be listed at the moment of the call: otherwise rowOf() gives -1, the index
    // is invalid and the value is an empty QVariant, which reads as an empty text, 0 or false.
    QVariant role(const QString& name, int r) { return model()->index(rowOf(name)).data(r); }
    void search(const QString& text) {
        screen->findChild<QLineEdit*>(QStringLiteral("productsSearch"))->setText(text);
    }
    void press(const char* name) {
        QTest::mouseClick(screen->findChild<QAbstractButton*>(QString::fromLatin1(name)), Qt::LeftButton);
    }
    // Clicks a row's card, or its "Count stock" button.
    void clickRow(int row, bool count = false) {
        ProductListView* list = screen->listView();
        // visualRect() is in viewport coordinates, so the row is scrolled into view first; a click
        // on a row outside the viewport would miss it.
        list->scrollTo(model()->index(row));
        const QRect item = list->visualRect(model()->index(row));
        // The count button's place depends on the layout direction, so the list's own direction is
        // passed; the card's centre serves for opening the editor.
        const QPoint at = count ? ProductRowDelegate::countRect(item, list->layoutDirection()).center()
                                : ProductRowDelegate::cardRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    bool emptyShown() { return screen->findChild<QWidget*>(QStringLiteral("productsEmpty"))->isVisible(); }
    // Stores an active product priced 250, shown as $2.50, with a default cost of 100, which is
    // $1.00 a pack. Money is counted in cents, so the expected stock values can be added up by
    // hand.
    std::shared_ptr<const Product> add(const char* name, double stock, Money cost = 100) {
        auto p = std::make_shared<Product>(QString::fromLatin1(name), QStringLiteral("pack"), 250);
        p->stock = stock;
        p->cost = cost;
        state->data().products.insertOrAssign(p->id, p);
        return p;
    }
    // One product of each kind the list tells apart.
    void fillCatalogue() {
        ProductCatalogue& products = state->data().products;
        // Stock 3 with a threshold of 3 sits exactly on the limit, which pins down that reaching
        // the threshold already counts as low.
        products.change(add("Atenol", 3)->id, [](Product& low) {
            low.lowStockAt = 3;
            low.rxOnly = true;
            low.packSize = 10;
            low.category = QStringLiteral("Heart");
        });
        add("Bromex", 0);
        products.change(add("Coldex", 0)->id, [&](Product& expired) {
            // The stock given to add() is 0 here; recomputeStock() takes it from the batches, so
            // Coldex ends up with 50 packs that expired yesterday.
            expired.batches = {Batch{QStringLiteral("C1"), daysFromNow(-1), 50}};
            expired.recomputeStock();
            expired.generic = QStringLiteral("Paracetamol");
            expired.strength = QStringLiteral("500 mg");
        });
        products.change(add("Dermil", 0)->id, [&](Product& far) {
            far.batches = {Batch{QStringLiteral("D1"), daysFromNow(200), 20}};
            far.recomputeStock();
        });
        // Seven packs are stored although the stock is not tracked, so a summary that wrongly
        // valued them would come out $7.00 too high.
        products.change(add("Elastic bandage", 7)->id, [](Product& r) { r.trackStock = false; });
        products.setActive(add("Feverfen", 10)->id, false);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(loadFonts()); }
    void init() {
        setUp();
        screen = nullptr;
    }
    void cleanup() {
        // The hooks live outside the fixture and capture paths in a test's own folder, so they are
        // emptied even after a failed test, or the next one would inherit them.
        setFileDialogHooks({});
        tearDown();
    }

    // One continuous story: each step starts from the catalogue the previous one left, so a step
    // moved or removed changes the numbers expected further down.
    void fromAnEmptyShopThroughEveryAction() {
        openScreen();
        QCOMPARE(summary(), QStringLiteral("0 products · stock value at cost $0.00"));
        QVERIFY(emptyShown());

        press("addExampleProducts");
        QTRY_COMPARE(model()->rowCount(), 12);
        QVERIFY(!emptyShown());
        // The expected order is built by sorting the shown names without regard to case, so the
        // test does not depend on what the example products are called.
        QStringList sorted = names();
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
        QCOMPARE(names(), sorted);
        QVERIFY(summary().startsWith(QStringLiteral("12 products · stock value at cost $")));
        QVERIFY(shownMessage().isEmpty());  // no message of its own

        // A search that finds nothing shows the empty state; the counts stay those of the catalogue.
        const QString low = chip("lowStockChip");
        const QString expiring = chip("expiringChip");
        search(QStringLiteral("zzzz"));
        QCOMPARE(model()->rowCount(), 0);
        QVERIFY(emptyShown());
        QCOMPARE(chip("lowStockChip"), low);
        QCOMPARE(chip("expiringChip"), expiring);
        search({});
        QCOMPARE(model()->rowCount(), 12);

        // The editor from a row: the saved price shows in the row.
        const QString first = names().front();
        clickRow(0);
        QTRY_VERIFY(inPanel<QLineEdit>("productName"));
        QCOMPARE(inPanel<QLineEdit>("productName")->text(), first);
        inPanel<MoneyField>("productPrice")->setText(QStringLiteral("99.00"));
        QTest::mouseClick(inPanel<QPushButton>("saveProduct"), Qt::LeftButton);
        QTRY_VERIFY(!panel());
        QVERIFY(role(first, ProductListModel::PriceLineRole).toString().startsWith(QStringLiteral("$99.00")));

        // A count of a row to nothing: its stock, the stock value and the low count follow.
        const QString valueBefore = summary();
        const int counted = rowOf(first);
        // Held across the count and the receipt below: the catalogue changes this object in place,
        // so the same pointer shows the new stock without another lookup.
        const std::shared_ptr<const Product> product = model()->product(counted);
        // A precondition of the step: counting an untracked or already empty product to nothing
        // would leave the summary and the low count as they were, and the checks below would prove
        // nothing.
        QVERIFY(product->trackStock && product->stock > 0);
        clickRow(counted, true);
        QTRY_VERIFY(inPanel<QPushButton>("saveCount"));
        // A product with batches is counted batch by batch and another in a single field. Filling
        // whichever fields are present with 0 brings the total to nothing in both cases.
        for (QLineEdit* field : panel()->findChildren<QLineEdit*>())
            if (field->objectName() == QStringLiteral("countedQty") || field->objectName().startsWith(QStringLiteral("batchCount")))
                field->setText(QStringLiteral("0"));
        QTest::mouseClick(inPanel<QPushButton>("saveCount"), Qt::LeftButton);
        QTRY_VERIFY(!panel());
        QCOMPARE(product->stock, 0.0);
        QVERIFY(summary() != valueBefore);
        QCOMPARE(role(first, ProductListModel::StockToneRole).toInt(), int(ProductBadgeTone::bad));
        // Compared with the text taken before the count: the product was above its low limit then
        // and is counted as low now.
        QVERIFY(chip("lowStockChip") != low);

        // A receipt of one pack of it: the stock and the value follow again.
        const QString valueCounted = summary();
        press("receiveStock");
        QTRY_VERIFY(inPanel<QLineEdit>("receiveSearch"));
        // Return on the exact SKU adds the product as a line, and the line's quantity is left as
        // it comes, one pack, so the stock goes from 0 to 1.
        inPanel<QLineEdit>("receiveSearch")->setText(product->sku);
        QTest::keyClick(inPanel<QLineEdit>("receiveSearch"), Qt::Key_Return);
        QTest::mouseClick(inPanel<QPushButton>("addToStock"), Qt::LeftButton);
        QTRY_VERIFY(!panel());
        QCOMPARE(product->stock, 1.0);
        QVERIFY(summary() != valueCounted);

        // An import of a small list adds its product to the list.
        const QString csv = dir->filePath(QStringLiteral("list.csv"));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("name,price,stock\nZinc drops,2.50,4\n");
        f.close();
        // The second hook answers the dialog that opens a file and the first, used for the export
        // below, the one that saves; with them no native dialog appears, which an offscreen run
        // could not operate.
        setFileDialogHooks({{}, [csv](QWidget*, const QStringList&) -> std::optional<QString> { return csv; }});
        press("importProducts");
        QTRY_COMPARE(model()->rowCount(), 13);
        // Twelve example products and one imported make 13, and the name sorts after the others,
        // so it has to be the last row.
        QCOMPARE(names().back(), QStringLiteral("Zinc drops"));
        QVERIFY(summary().startsWith(QStringLiteral("13 products")));
        // The import may leave a panel with its result open; it is dismissed so that it does not
        // lie over the export button.
        if (Panel* result = panel()) result->dismiss();

        // The export writes every product.
        const QString out = dir->filePath(QStringLiteral("out.csv"));
        setFileDialogHooks({[out](QWidget*, const QString&) -> std::optional<QString> { return out; }, {}});
        press("exportProducts");
        QTRY_VERIFY(QFile::exists(out));
        QFile written(out);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        QVERIFY(text.contains(QStringLiteral("Zinc drops")));
        QVERIFY(text.contains(first));
    }

    void badgesCountsAndFilters() {
        fillCatalogue();
        openScreen();
        // Stays attached to the model until the test ends, so the row changes made by the filters
        // and searches below are checked for consistent signals and indexes too.
        QAbstractItemModelTester tester(model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The hidden product is neither listed nor counted; the untracked one counts as a product.
        QCOMPARE(names(), (QStringList{"Atenol", "Bromex", "Coldex", "Dermil", "Elastic bandage"}));
        // At $1.00 a pack this is 3 for Atenol, 50 for Coldex and 20 for Dermil, 73 in all.
        // Expired stock keeps its value, while the untracked 7 packs and the hidden 10 add
        // nothing.
        QCOMPARE(summary(), QStringLiteral("5 products · stock value at cost $73.00"));
        QCOMPARE(chip("lowStockChip"), QStringLiteral("Low stock (2)"));
        // The batch that has already expired counts as expiring; the one 200 days ahead does not.
        QCOMPARE(chip("expiringChip"), QStringLiteral("Expiring (1)"));

        // Stock and expiry are judged apart: Coldex has a good stock badge beside a bad expiry
        // badge. A product without batches has an empty expiry text and the muted tone.
        const struct {
            const char* name;
            ProductBadgeTone stock;
            QString expiry;
            ProductBadgeTone expiryTone;
        } rows[] = {
            {"Atenol", ProductBadgeTone::warn, {}, ProductBadgeTone::muted},  // at its own threshold
            {"Bromex", ProductBadgeTone::bad, {}, ProductBadgeTone::muted},
            {"Coldex", ProductBadgeTone::good, QStringLiteral("Exp May 2025"), ProductBadgeTone::bad},
            {"Dermil", ProductBadgeTone::good, QStringLiteral("Exp Dec 2025"), ProductBadgeTone::muted},
        };
        for (const auto& r : rows) {
            const QString name = QString::fromLatin1(r.name);
            QCOMPARE(ProductBadgeTone(role(name, ProductListModel::StockToneRole).toInt()), r.stock);
            QCOMPARE(role(name, ProductListModel::ExpiryTextRole).toString(), r.expiry);
            QCOMPARE(ProductBadgeTone(role(name, ProductListModel::ExpiryToneRole).toInt()), r.expiryTone);
        }
        QVERIFY(role(QStringLiteral("Atenol"), ProductListModel::RxRole).toBool());
        QCOMPARE(role(QStringLiteral("Atenol"), ProductListModel::PriceLineRole).toString(),
                 QStringLiteral("$2.50 · 10 per pack · Heart"));
        QCOMPARE(role(QStringLiteral("Coldex"), ProductListModel::DescriptionRole).toString(),
                 QStringLiteral("Paracetamol 500 mg"));
        const QString untracked = QStringLiteral("Elastic bandage");
        QVERIFY(role(untracked, ProductListModel::StockTextRole).toString().isEmpty());
        QVERIFY(!role(untracked, ProductListModel::TracksStockRole).toBool());
        // Its count button does nothing.
        clickRow(rowOf(untracked), true);
        QCoreApplication::processEvents();
        QVERIFY(!panel());

        // At most one filter; each lists only its products; a search leaves the counts alone.
        press("lowStockChip");
        QCOMPARE(names(), (QStringList{"Atenol", "Bromex"}));
        // The search narrows the filtered list, leaving one of its two rows, while the chip goes
        // on counting both low products.
        search(QStringLiteral("ate"));
        QCOMPARE(names(), QStringList{"Atenol"});
        QCOMPARE(chip("lowStockChip"), QStringLiteral("Low stock (2)"));
        search({});
        press("expiringChip");
        QCOMPARE(screen->filter(), ProductsScreen::Filter::expiring);
        QVERIFY(!screen->findChild<QAbstractButton*>(QStringLiteral("lowStockChip"))->isChecked());
        QCOMPARE(names(), QStringList{"Coldex"});
        // A press on the chosen chip releases it, which brings back the full list of five.
        press("expiringChip");
        QCOMPARE(screen->filter(), ProductsScreen::Filter::all);
        QCOMPARE(model()->rowCount(), 5);
    }

    // Choosing a filter chip changes its look, not its width: what follows it stays in place.
    void choosingAFilterMovesNothing_data() {
        QTest::addColumn<int>("look");
        for (int i = 0; i < 3; ++i) QTest::newRow(kLooks[i].name) << i;
    }
    void choosingAFilterMovesNothing() {
        QFETCH(int, look);
        applyLook(kLooks[look]);
        fillCatalogue();
        openScreen();
        const char* names[] = {"lowStockChip", "expiringChip", "addMedicine", "receiveStock", "importProducts",
                               "exportProducts"};
        // Takes both position and size in window coordinates, so a chip that grew and a button
        // that was pushed aside are equally caught.
        const auto places = [&] {
            QList<QRect> out;
            for (const char* n : names) {
                auto* w = screen->findChild<QWidget*>(QString::fromLatin1(n));
                out << QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size());
            }
            return out;
        };
        const QList<QRect> before = places();
        press("lowStockChip");
        QCoreApplication::processEvents();
        QCOMPARE(places(), before);
        // Goes straight from one chosen chip to the other, so the places are compared with none
        // chosen, with the first and with the second.
        press("expiringChip");
        QCoreApplication::processEvents();
        QCOMPARE(places(), before);
        shoot(*window, QStringLiteral("products-chip-%1").arg(QString::fromLatin1(kLooks[look].name)));
    }

    // On a narrow window every badge shows whole, the expiry's year too: the texts give way.
    void badgesShowWholeOnANarrowWindow_data() { choosingAFilterMovesNothing_data(); }
    void badgesShowWholeOnANarrowWindow() {
        QFETCH(int, look);
        applyLook(kLooks[look]);
        window->resize(420, 700);
        fillCatalogue();
        // With 30 units to a pack, 34 and 20/30 packs is 34 whole packs and 20 loose units, which
        // gives a long stock text beside an expiry badge.
        state->data().products.change(add("Gastrofen", 34.0 + 20.0 / 30.0)->id, [&](Product& loose) {
            loose.packSize = 30;
            loose.batches = {Batch{QStringLiteral("G1"), daysFromNow(340), loose.stock}};
            loose.recomputeStock();
        });
        openScreen();
        ProductListView* list = screen->listView();
        const QFont font = ProductRowDelegate::badgeFont(list->font());
        const QFontMetrics metrics(font);
        int checked = 0;
        for (int r = 0; r < model()->rowCount(); ++r) {
            const QModelIndex index = model()->index(r);
            const QString stock = index.data(ProductListModel::StockTextRole).toString();
            const QString expiry = index.data(ProductListModel::ExpiryTextRole).toString();
            if (stock.isEmpty() || expiry.isEmpty()) continue;
            const QRect item = list->visualRect(index);
            const QRect card = ProductRowDelegate::cardRect(item);
            // badges() takes no layout direction and works left to right, so the count button
            // below is asked for left to right as well, even in the Arabic look.
            const ProductRowDelegate::Badges b = ProductRowDelegate::badges(item, stock, expiry, font);
            // A badge is its text plus 16 pixels of padding; anything narrower would mean that the
            // text is cut.
            QCOMPARE(b.expiry.width(), metrics.horizontalAdvance(expiry) + 16);
            QCOMPARE(b.stock.width(), metrics.horizontalAdvance(stock) + 16);
            QVERIFY(card.contains(b.stock) && card.contains(b.expiry));
            QVERIFY(!b.stock.intersects(b.expiry));
            QVERIFY(std::max(b.stock.right(), b.expiry.right()) <
                    ProductRowDelegate::countRect(item, Qt::LeftToRight).left());
            // The texts give way to the badges, but only so far: at least a third of the card's
            // width is left to them.
            QVERIFY(b.textEnd - card.left() >= card.width() / 3);
            ++checked;
        }
        // Coldex, Dermil and Gastrofen have both badges. The number guards against a loop that
        // skips its rows and passes without checking anything.
        QCOMPARE(checked, 3);
        if (!kLooks[look].dark && QLatin1String(kLooks[look].language) == QLatin1String("en"))
            QCOMPARE(role(QStringLiteral("Gastrofen"), ProductListModel::StockTextRole).toString(),
                     QStringLiteral("34 + 20 units"));
        shoot(*window, QStringLiteral("products-420-%1").arg(QString::fromLatin1(kLooks[look].name)));
    }

    void pictures_data() {
        QTest::addColumn<int>("look");
        QTest::addColumn<int>("width");
        QTest::newRow("light") << 0 << 1000;
        QTest::newRow("dark") << 1 << 1000;
        QTest::newRow("rtl") << 2 << 1000;
        QTest::newRow("narrow") << 0 << 560;
    }
    void pictures() {
        QFETCH(int, look);
        QFETCH(int, width);
        applyLook(kLooks[look]);
        window->resize(width, 640);
        fillCatalogue();
        openScreen();
        QCoreApplication::processEvents();
        // The narrow row uses the light look, so without a name of its own its picture would
        // overwrite the light one.
        const QString name = width < 720 ? QStringLiteral("narrow") : QString::fromLatin1(kLooks[look].name);
        shoot(*window, QStringLiteral("products-") + name);
    }
};

// Supplies main() with a QApplication, which widgets need; the moc output is included after it
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ProductsScreenTest)
#include "products_screen_test.moc"
