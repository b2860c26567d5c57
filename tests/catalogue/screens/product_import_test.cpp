// The product import driven offscreen over a real data folder: a CSV and an XLSX workbook into a
// shop with products, the "Import finished" panel, the refusals at the foot of the window, a failed
// write (the catalogue as it was, no panel), and the counter finding an imported product by its
// barcode.
#include "catalogue/import_file.h"
#include "catalogue/screens/product_import_action.h"
#include "catalogue/xlsx_builder.h"
#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/file_dialogs.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "screen_shots.h"
#include "selling/screens/product_grid.h"
#include "selling/screens/sell_page.h"
#include "support/error_log.h"
#include "support/look.h"
#include "support/settle.h"
#include "support/state_fixture.h"
#include "support/message_shown.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace calvera;

// Runs importProducts as the Products page would, with the open dialog replaced by a hook that
// returns a file written by pick. A finished import is read from the labels of its result panel
// and a refused or failed one from the message in the window. The catalogue in memory and the
// files on disk are then compared with what the rows should have done. The shop starts with one
// product, kept in stored, and the tests check whether it is matched and changed or left alone.
class ProductImportTest : public QObject {
    Q_OBJECT

private:
    // The window is declared after the state and reset before it in cleanup(), because a SellPage
    // inside the window works on this state.
    std::unique_ptr<test::TempState> shop;
    std::unique_ptr<QWidget> window;
    // Belongs to the window through its parent, so it is not deleted here. It is the widget the
    // import is started from.
    QWidget* place = nullptr;
    std::unique_ptr<test::ErrorLogCapture> log;
    // The very object the catalogue was given, so comparing pointers shows whether the entry was
    // replaced.
    std::shared_ptr<const Product> stored;

    AppState& state() { return *shop->state; }

    // The file the open dialog picks.
    void pick(const QString& name, const QByteArray& bytes) {
        const QString path = shop->tmp.filePath(name);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closed before the import opens the file, so that all bytes have been written out.
        f.close();
        // The path is captured by value because the dialog is asked after pick has returned. The
        // hook stays in place until the next pick or cleanup().
        setFileDialogHooks({{}, [path](QWidget*, const QStringList&) -> std::optional<QString> { return path; }});
    }
    QString snack() const { return test::messageShown(window.get()); }
    // Null while no panel is open or another one is on top. It goes by the English title, so
    // pictures(), which changes the language, asks for the topmost panel itself.
    Panel* resultPanel() {
        Panel* p = Panel::topmost(window.get());
        return p && p->title() == QStringLiteral("Import finished") ? p : nullptr;
    }
    // Empty without a result panel. The summary comes first and the problems after it, which is
    // why the tests compare only the first two lines.
    QStringList panelLines() {
        QStringList out;
        if (Panel* p = resultPanel())
            for (QLabel* l : p->content()->findChildren<QLabel*>()) out << l->text();
        return out;
    }
    void shot(const QString& name) {
        QCoreApplication::processEvents();
        QVERIFY(shots::save(*window, QStringLiteral("import-%1.png").arg(name)));
    }

private Q_SLOTS:
    void initTestCase() { loadFonts(); }

    void init() {
        shop = std::make_unique<test::TempState>();
        shop->open();
        state().data().settings.setupDone = true;
        state().data().settings.requireRx = false;
        auto made = std::make_shared<Product>(QStringLiteral("Feverfen 200"), QStringLiteral("box"), 900);
        made->barcode = QStringLiteral("5012345678900");
        made->category = QStringLiteral("Pain");
        made->stock = 7;
        stored = made;
        // Goes into memory only and is not saved here, so what a test finds in products.json was
        // written by the import or by the test itself.
        state().data().products.insertOrAssign(stored->id, stored);
        setLanguage(QStringLiteral("en"));
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        auto* layout = new QVBoxLayout(window.get());
        place = new QLabel(QStringLiteral("Products"), window.get());
        layout->addWidget(place);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        log = std::make_unique<test::ErrorLogCapture>();
    }
    void cleanup() {
        log.reset();
        setFileDialogHooks({});
        // The window goes first, since its pages still refer to the state that the next line
        // destroys.
        window.reset();
        shop.reset();
    }

    void csvIntoAShopWithProducts() {
        // The semicolon separates the cells here, and the quoted name holds one as well, which
        // must not split it. The header is row 1, so the third product is reported as row 4.
        pick(QStringLiteral("list.csv"),
             "Product;Selling Price;Barcode;Qty;Expiry\n"
             "Feverfen 200 mg;2.75;5012345678900;12;\n"
             "Coughex syrup;4.10;4006381333931;3;03/2027\n"
             "\"No price; at all\";;111;1;\n");
        importProducts(place, state());
        QTRY_VERIFY(resultPanel());
        // Feverfen is found by its barcode although its name in the file differs, so it is updated
        // and not added. The row without a price is left out and named.
        QCOMPARE(panelLines().mid(0, 2), (QStringList{"1 added, 1 updated.",
                                                      "• Row 4: \"No price; at all\" has no valid price."}));
        QVERIFY(snack().isEmpty());
        // The stored product keeps its id and place, changed; the new one joins the end.
        const AppData& data = state().data();
        QCOMPARE(data.products.size(), size_t(2));
        QCOMPARE(data.products.at(0).first, stored->id);
        QCOMPARE(data.products.at(0).second->name, QStringLiteral("Feverfen 200 mg"));
        QCOMPARE(data.products.at(0).second->price, Money(275));
        // The file has no category column, so the stored value has to survive the update.
        QCOMPARE(data.products.at(0).second->category, QStringLiteral("Pain"));
        QCOMPARE(data.products.at(1).second->stock, 3.0);
        // The expiry 03/2027 needs a batch to hold it, so one is made although the file gives no
        // batch number.
        QCOMPARE(data.products.at(1).second->batches.size(), size_t(1));
        // On the disk as the next start reads it; no stock moves for imported stock.
        const AppData disk = shop->reread();
        QCOMPARE(disk.products.size(), size_t(2));
        QCOMPARE(disk.products.at(1).second->name, QStringLiteral("Coughex syrup"));
        QVERIFY(disk.moves.empty());
        shot(QStringLiteral("csv"));
        resultPanel()->dismiss();

        // At the counter a scan finds the imported barcode, and the search the new name.
        auto* sell = new SellPage(state(), window.get());
        // The window owns the page through its parent and deletes it in cleanup().
        window->layout()->addWidget(sell);
        sell->show();
        sell->searchField()->setFocus();
        QTRY_VERIFY(sell->searchField()->hasFocus());
        QTest::keyClicks(sell->searchField(), QStringLiteral("4006381333931"));
        // A scanner types its digits and ends with Return, and this does the same.
        QTest::keyClick(sell->searchField(), Qt::Key_Return);
        test::settle();
        QCOMPARE(state().cart().lines.size(), size_t(1));
        QCOMPARE(state().cart().lines[0].product->name, QStringLiteral("Coughex syrup"));
        // Keys add to what the field holds, so the search also depends on the scan having left the
        // field empty.
        QTest::keyClicks(sell->searchField(), QStringLiteral("feverfen 200 mg"));
        // A function and not a list, because QTRY_COMPARE evaluates it again at each try while the
        // grid catches up with the search.
        const auto shownIds = [sell] {
            QStringList ids;
            for (const auto& p : sell->grid()->gridModel()->products()) ids << p->id;
            return ids;
        };
        QTRY_COMPARE(shownIds(), QStringList{stored->id});
    }

    // A row with a cell its field cannot take is left out with its problem: the stored product it
    // matches keeps what it holds.
    void workbookIntoAShopWithProducts() {
        using namespace xlsx_test;
        Workbook w;
        // The headings MRP and EAN have to be taken as price and barcode. The barcode is a number
        // cell written with ".0", and the 150 in the tax column is above the limit of 100.
        w.sheet = sheetXml({{inlineText("A1", "Name"), inlineText("B1", "MRP"), inlineText("C1", "EAN"), inlineText("D1", "Tax %")},
                            {inlineText("A2", "Feverfen 200"), num("B2", "9.5"), num("C2", "5012345678900.0"), num("D2", "150")},
                            {inlineText("A3", "Dermacalm cream"), num("B3", "6")}});
        const Money storedPrice = stored->price;
        pick(QStringLiteral("list.xlsx"), w.zip());
        importProducts(place, state());
        QTRY_VERIFY(resultPanel());
        QCOMPARE(panelLines().mid(0, 2),
                 (QStringList{"1 added, 0 updated.",
                              "• Row 2: the tax rate \"150\" is not a number from 0 to 100; the row was not imported."}));
        // The 9.5 in the same row was valid, but the row is refused as a whole, so neither its
        // price nor its tax rate reaches the product.
        QCOMPARE(state().data().products.at(0).second->price, storedPrice);
        QVERIFY(!state().data().products.at(0).second->taxRate);
        QCOMPARE(state().data().products.at(state().data().products.size() - 1).second->name, QStringLiteral("Dermacalm cream"));
    }

    void manyProblemsAreCut() {
        QByteArray csv = "Name,Price\n";
        // Names without a price, so all 25 rows are problems: 20 are listed and the last line
        // counts the other 5.
        for (int i = 0; i < 25; ++i) csv += "P" + QByteArray::number(i) + ",\n";
        pick(QStringLiteral("list.csv"), csv);
        importProducts(place, state());
        QTRY_VERIFY(resultPanel());
        const QStringList lines = panelLines();
        QCOMPARE(lines.first(), QStringLiteral("0 added, 0 updated."));
        QCOMPARE(lines.filter(QStringLiteral("has no valid price")).size(), 20);
        QVERIFY(lines.contains(QStringLiteral("…and 5 more")));
    }

    void refusalsShowAtTheFootAndChangeNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // The content would pass as CSV, so it is the file's ending alone that has it refused.
        QTest::newRow("xls") << "stock.xls" << QByteArray("Name,Price\nA,1\n")
                             << "Old .xls files are not supported. Save the file as .xlsx or .csv.";
        QTest::newRow("empty") << "list.csv" << QByteArray() << "The file is empty.";
        QTest::newRow("header only") << "list.csv" << QByteArray("Name,Price\n")
                                     << "The file needs a header row and at least one data row.";
        // One byte over the limit, the smallest file that is too large.
        QTest::newRow("too large") << "list.csv" << QByteArray(kMaxImportBytes + 1, 'a')
                                   << "The file is larger than 15 MB.";
        // Begins with the signature of a ZIP file, but no archive follows, so it fails when it is
        // opened as a workbook.
        QTest::newRow("broken workbook") << "list.xlsx" << QByteArray("PK\x03\x04 broken")
                                         << "This XLSX file is not a valid ZIP-based workbook.";
    }
    void refusalsShowAtTheFootAndChangeNothing() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        setLanguage(QStringLiteral("de"));  // shown as they are, untranslated
        pick(name, bytes);
        const QByteArray before = shop->raw(QStringLiteral("products.json"));
        importProducts(place, state());
        setLanguage(QStringLiteral("en"));
        // Read without waiting: a refusal is on show by the time importProducts returns.
        QCOMPARE(snack(), message);
        QVERIFY(!resultPanel());
        QCOMPARE(state().data().products.size(), size_t(1));
        // Any write that was started by mistake has to end first, or the file could still look
        // unchanged when it is compared.
        state().store().drain();
        QCOMPARE(shop->raw(QStringLiteral("products.json")), before);
    }

    void aFailedWriteIsReportedAndTheCatalogueStaysAsItWas() {
        QVERIFY(shop->block(QStringLiteral("products.json")));
        const QString name = stored->name;
        pick(QStringLiteral("list.csv"), "Name,Price,Barcode\nCoughex,4,222\nFeverfen 200 mg,2.75,5012345678900\n");
        importProducts(place, state());
        QTRY_VERIFY(!snack().isEmpty());
        QVERIFY(snack().startsWith(QStringLiteral("Something went wrong")));
        // Gives a result panel that opens late the time to appear before the test says there is
        // none.
        test::settle();
        // Nothing says the import finished, and memory is what the disk holds.
        QVERIFY(!resultPanel());
        QCOMPARE(state().data().products.size(), size_t(1));
        // Shared pointers compare by address, so this asks for the same object and not an equal
        // one. The name is compared as well, in case that object was changed in place.
        QCOMPARE(state().data().products.value(stored->id), stored);
        QCOMPARE(stored->name, name);
        QVERIFY(shop->unblock(QStringLiteral("products.json")));
        // With the file free again, what memory holds is saved and read back: one product means
        // that the refused Coughex was not left waiting for the next save.
        QVERIFY(!test::settle(state().store().saveProducts(state().data())));
        QCOMPARE(shop->reread().products.size(), size_t(1));
    }

    void pictures() {
        QByteArray csv = "Name,Price,Tax\nCoughex,4,5\n";
        // 22 rows without a price are more than the 20 that are listed, so the pictures also show
        // the line that counts the rest.
        for (int i = 0; i < 22; ++i) csv += "Product with a rather long name number " + QByteArray::number(i) + ",,\n";
        for (const test::Look& look : test::kLooks) {
            test::applyLook(look);
            pick(QStringLiteral("list.csv"), csv);
            importProducts(place, state());
            QTRY_VERIFY(Panel::topmost(window.get()));
            shot(QString::fromLatin1(look.name));
            Panel::topmost(window.get())->dismiss();
            QTRY_VERIFY(!Panel::topmost(window.get()));
        }
        // init() sets the language again but not the rest of the look, so that is put back here.
        test::applyLook(false, QStringLiteral("en"));
    }
};

QTEST_MAIN(ProductImportTest)
#include "product_import_test.moc"
