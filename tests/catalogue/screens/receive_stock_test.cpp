// The Receive stock panel driven offscreen: two lines from a new supplier with part paid, what the
// documents hold afterwards, unreadable fields refused, a second press while saving and one after a
// failed write; with pictures in the three looks.
#include "catalogue/screens/receive_stock_panel.h"

#include "catalogue/screens/catalogue_screen_fixture.h"
#include "catalogue/screens/text_field.h"
#include "frame/screens/money_field.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

using namespace calvera;
using namespace calvera::catalogue_screens;

// Opens the panel with openReceiveStock() over products stored straight into the fixture's state,
// fills its lines as a scanner or a user would, and presses the button that saves. Results are
// checked in two places: the products and moves in memory, and the JSON documents read back from
// the test's folder. A delivery changes memory first and is then written, so the tests with a
// failed write or a second press check that one delivery is counted once in both.
class ReceiveStockTest : public QObject, public ScreenFixture {
    Q_OBJECT

private:
    // The caller keeps the returned pointer and reads the stock through it after the delivery;
    // this works because the catalogue holds this same object and changes it in place.
    std::shared_ptr<const Product> addStored(const char* name, const char* barcode, double stock, Money cost) {
        auto p = std::make_shared<Product>(QString::fromUtf8(name), QStringLiteral("pack"), 900);
        p->barcode = QString::fromLatin1(barcode);
        p->stock = stock;
        p->cost = cost;
        state->data().products.insertOrAssign(p->id, p);
        return p;
    }
    QLineEdit* search() { return inPanel<QLineEdit>("receiveSearch"); }
    // Types the code and presses Return, as a barcode scanner does; an exact match becomes a line
    // at once.
    void scan(const QString& code) {
        search()->setText(code);
        QTest::keyClick(search(), Qt::Key_Return);
    }
    // The line cards (those of an earlier build are deleted first).
    QList<QWidget*> cards() {
        // Old cards are removed with deleteLater(), so until that event is handled findChildren()
        // would still return them and both the count and the positions would be wrong.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return panel()->findChildren<QWidget*>(QStringLiteral("receiveLine"));
    }
    // Cards are looked up afresh on every call, since a change of the lines can rebuild them; the
    // number is the line's current position, not a lasting identity. A money field is a wrapper,
    // so its inner line edit is returned.
    QLineEdit* cardField(int card, const char* name) {
        QWidget* c = cards().at(card);
        if (auto* money = c->findChild<MoneyField*>(QString::fromLatin1(name))) return money->lineEdit();
        return c->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    void addToStock() { QTest::mouseClick(inPanel<QPushButton>("addToStock"), Qt::LeftButton); }

    // Receives one pack of the product with code 111 while products.json cannot be written: the
    // failure is shown and the panel stays open.
    void receiveWithAFailedWrite() {
        // A folder with the document's name stands in the way of the file, so the write fails; a
        // test clears the fault by removing the folder.
        QVERIFY(QDir().mkpath(docPath(QStringLiteral("products.json"))));
        Panel* receive = openReceiveStock(window.get(), *state);
        scan(QStringLiteral("111"));
        addToStock();
        QTRY_VERIFY(shownMessage().startsWith(QStringLiteral("Something went wrong: ")));
        // Inside a helper the check macros only leave the helper, so callers ask
        // currentTestFailed() before they go on.
        QCOMPARE(panel(), receive);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(loadFonts()); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void twoLinesFromANewSupplierWithPartPaid() {
        auto fever = addStored("Feverfen 200 mg", "5012345678900", 10, 100);
        auto dermil = addStored("Dermil cream", "4006381333931", 0, 500);
        Panel* receive = openReceiveStock(window.get(), *state);
        QCOMPARE(receive->title(), QStringLiteral("Receive stock"));
        QTRY_VERIFY(search()->hasFocus());
        // Without a supplier there is nobody to owe, so the amount paid is hidden. isVisibleTo()
        // asks about the field itself, whether or not the panel is on screen yet.
        QVERIFY(!inPanel<MoneyField>("receivePaid")->isVisibleTo(receive));

        // A new supplier from the supplier editor becomes the choice.
        whenPanelAbove(receive, [this] {
            inPanel<QLineEdit>("supplierName")->setText(QStringLiteral("Medline Supply"));
            QTest::mouseClick(inPanel<QPushButton>("saveSupplier"), Qt::LeftButton);
        });
        QTest::mouseClick(inPanel<QPushButton>("receiveNewSupplier"), Qt::LeftButton);
        QTRY_COMPARE(panel(), receive);
        QCOMPARE(inPanel<QComboBox>("receiveSupplier")->currentText(), QStringLiteral("Medline Supply"));
        QVERIFY(inPanel<MoneyField>("receivePaid")->isVisibleTo(receive));
        QCOMPARE(inPanel<QLabel>("receivePaidNote")->text(), QStringLiteral("The rest is added to what you owe Medline Supply"));

        scan(QStringLiteral("5012345678900"));  // the scanner's code
        QCOMPARE(cards().size(), 1);
        QCOMPARE(search()->text(), QString());
        search()->setText(QStringLiteral("derm"));  // a search with one hit, then a tap
        auto* hits = inPanel<QListWidget>("receiveHits");
        QCOMPARE(hits->count(), 1);
        QVERIFY(hits->item(0)->text().startsWith(QStringLiteral("Dermil cream\nCost $5.00 · stock 0 pack")));
        // Emits the list's signal in place of a real tap, so no item position has to be worked
        // out.
        Q_EMIT hits->itemClicked(hits->item(0));
        QCOMPARE(cards().size(), 2);
        QVERIFY(!hits->isVisibleTo(receive));

        // Ten packs at $2.00 and four at Dermil's stored cost of $5.00, which its card already
        // holds, make $20.00 + $20.00 = $40.00.
        cardField(0, "receivePacks")->setText(QStringLiteral("10"));
        cardField(0, "receiveCost")->setText(QStringLiteral("2.00"));
        cardField(1, "receivePacks")->setText(QStringLiteral("4"));
        // The spaces around the batch number, and around the invoice reference below, are there to
        // be trimmed: the saved values are checked without them.
        cardField(1, "receiveBatch")->setText(QStringLiteral(" D-1 "));
        QCOMPARE(inPanel<QLabel>("receiveTotal")->text(), QStringLiteral("Total cost: $40.00"));
        inPanel<MoneyField>("receivePaid")->setText(QStringLiteral("15"));
        inPanel<QLineEdit>("receiveReference")->setText(QStringLiteral(" INV-77 "));
        for (const Look& look : kLooks) {
            applyLook(look);
            shoot(*window, QStringLiteral("receive-") + QString::fromLatin1(look.name));
        }
        // Back to the first look before saving, because the message expected next is the English
        // one.
        applyLook(kLooks[0]);
        addToStock();
        QTRY_VERIFY(!panel());
        QTRY_COMPARE(shownMessage(), QStringLiteral("Stock received."));

        QCOMPARE(fever->stock, 20.0);
        // The cost becomes the weighted average: 10 packs at 100 and 10 at 200 are 3000 over 20
        // packs, so 150.
        QCOMPARE(fever->cost, Money(150));
        // A batch number without an expiry still makes a batch, with the date left unset.
        QCOMPARE(dermil->batches, (std::vector<Batch>{Batch{QStringLiteral("D-1"), std::nullopt, 4}}));
        const std::vector<Product> products = onDisk<Product>(QStringLiteral("products.json"));
        QCOMPARE(products[0].stock, 20.0);
        QCOMPARE(products[1].stock, 4.0);
        const std::vector<StockMove> moves = onDisk<StockMove>(QStringLiteral("moves-2025-06.json"));
        QCOMPARE(moves.size(), size_t(2));
        QCOMPARE(moves[0].ref, QStringLiteral("INV-77"));
        QCOMPARE(moves[1].note, QStringLiteral("Medline Supply"));
        const std::vector<Supplier> suppliers = onDisk<Supplier>(QStringLiteral("suppliers.json"));
        QCOMPARE(suppliers.size(), size_t(1));
        // Of the $40.00 delivery $15.00 was paid, so $25.00 is owed to the supplier, and the
        // ledger below holds the $15.00 as its one entry.
        QCOMPARE(suppliers[0].balance, Money(2500));
        const std::vector<LedgerEntry> entries = onDisk<LedgerEntry>(QStringLiteral("entries-2025.json"));
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].amount, Money(1500));
        QCOMPARE(entries[0].note, QStringLiteral("INV-77"));
    }

    // A line removed while the expiry of another is being chosen: the date goes to the line it
    // was chosen for, not to the one that has moved into its place.
    void anExpiryChosenWhileTheLinesChangeGoesToItsOwnLine() {
        auto alpha = addStored("Alpha", "111", 0, 100);
        auto beta = addStored("Beta", "222", 0, 100);
        auto gamma = addStored("Gamma", "333", 0, 100);
        Panel* receive = openReceiveStock(window.get(), *state);
        for (const char* code : {"111", "222", "333"}) scan(QString::fromLatin1(code));
        QCOMPARE(cards().size(), 3);
        const char* numbers[] = {"A-1", "B-1", "C-1"};
        for (int i = 0; i < 3; ++i) cardField(i, "receiveBatch")->setText(QString::fromLatin1(numbers[i]));
        // Taken before the date panel opens, and guarded by a QPointer because the button goes
        // away with its card.
        QPointer<QPushButton> removeFirst = cards().at(0)->findChild<QPushButton*>(QStringLiteral("receiveLineRemove"));
        whenPanelAbove(receive, [this, removeFirst] {
            // Removing Alpha while Beta's date is being chosen moves Beta from position 1 to 0 and
            // Gamma to 1. A date stored by position would then land on Gamma.
            QVERIFY(removeFirst);
            removeFirst->click();
            QTest::mouseClick(inPanel<QPushButton>("chooseDate"), Qt::LeftButton);
        });
        QTest::mouseClick(cards().at(1)->findChild<QPushButton*>(QStringLiteral("receiveExpiry")), Qt::LeftButton);
        QTRY_COMPARE(panel(), receive);
        QCOMPARE(cards().size(), 2);
        QCOMPARE(cardField(0, "receiveBatch")->text(), QStringLiteral("B-1"));
        addToStock();
        QTRY_VERIFY(!panel());
        // The removed line is not received at all, so Alpha gets neither stock nor a batch.
        QVERIFY(alpha->batches.empty());
        QCOMPARE(beta->batches.size(), size_t(1));
        QVERIFY(beta->batches[0].expiry.has_value());
        QCOMPARE(gamma->batches.size(), size_t(1));
        QVERIFY(!gamma->batches[0].expiry.has_value());
    }

    void unreadableFieldsAreMarkedAndRefused_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("packs") << "receivePacks" << "two" << "Enter the packs received of Feverfen.";
        // An emptied quantity is refused like an unreadable one; it does not fall back to one pack
        // or count as none.
        QTest::newRow("packs emptied") << "receivePacks" << "" << "Enter the packs received of Feverfen.";
        QTest::newRow("cost") << "receiveCost" << "abc" << "Enter the cost per pack of Feverfen.";
        QTest::newRow("paid") << "receivePaid" << "lots" << "Enter the amount paid now, or leave it empty.";
    }
    void unreadableFieldsAreMarkedAndRefused() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        auto p = addStored("Feverfen", "111", 0, 100);
        Supplier s(QStringLiteral("Medline"));
        state->data().suppliers.insertOrAssign(s.id, s);
        Panel* receive = openReceiveStock(window.get(), *state);
        auto* supplier = inPanel<QComboBox>("receiveSupplier");
        supplier->setCurrentIndex(1);
        // setCurrentIndex() called from code does not emit activated(), which Qt keeps for a
        // choice by the user, so the signal is sent by hand; without it the panel would not learn
        // of the supplier.
        Q_EMIT supplier->activated(1);
        scan(QStringLiteral("111"));
        // The amount paid belongs to the form, the other fields to a line's card, so they are
        // found in different ways.
        QLineEdit* edit = field == QStringLiteral("receivePaid") ? inPanel<MoneyField>("receivePaid")->lineEdit()
                                                                 : cardField(0, field.toLatin1().constData());
        edit->setText(text);
        addToStock();
        // Compared without waiting: unreadable text is refused within the click itself, before
        // stock or moves are touched, as the last two checks confirm.
        QCOMPARE(shownMessage(), message);
        QCOMPARE(panel(), receive);
        QVERIFY(edit->property("error").toBool());
        QCOMPARE(p->stock, 0.0);
        QVERIFY(state->data().moves.empty());
    }

    // Choosing a supplier adds "Paid now" at the foot of the form: the dialog keeps its place, so
    // the invoice field and the search, above it, stay under the pointer and the typing.
    void choosingASupplierMovesNothingAboveThePaidField() {
        Supplier s(QStringLiteral("Medline"));
        state->data().suppliers.insertOrAssign(s.id, s);
        Panel* receive = openReceiveStock(window.get(), *state);
        // Gives the dialog time to settle in its place, since the positions taken next are the
        // reference for the comparison.
        QTest::qWait(20);
        QCOMPARE(receive->mode(), Panel::Mode::Dialog);
        QVERIFY(!inPanel<MoneyField>("receivePaid")->isVisible());
        QLineEdit* invoice = inPanel<QLineEdit>("receiveReference");
        const QPoint invoiceAt = invoice->mapTo(window.get(), QPoint(0, 0));
        const QPoint searchAt = search()->mapTo(window.get(), QPoint(0, 0));
        const int height = receive->box()->height();
        auto* supplier = inPanel<QComboBox>("receiveSupplier");
        supplier->setCurrentIndex(1);
        Q_EMIT supplier->activated(1);
        QTest::qWait(20);
        QVERIFY(inPanel<MoneyField>("receivePaid")->isVisible());
        // The dialog must really have grown, otherwise the unchanged positions below would say
        // nothing; the extra height has to go in beneath the search and the invoice field.
        QVERIFY(receive->box()->height() > height);
        QCOMPARE(invoice->mapTo(window.get(), QPoint(0, 0)), invoiceAt);
        QCOMPARE(search()->mapTo(window.get(), QPoint(0, 0)), searchAt);
    }

    void aSecondPressAfterAFailedWriteDoesNotReceiveTwice() {
        auto p = addStored("Feverfen", "111", 0, 100);
        receiveWithAFailedWrite();
        if (QTest::currentTestFailed()) return;
        // The delivery is already in memory although its write failed. The second press therefore
        // has only the writing left to do, and the stock stays at 1 instead of reaching 2.
        QCOMPARE(p->stock, 1.0);
        QVERIFY(QDir(docPath(QStringLiteral("products.json"))).removeRecursively());
        addToStock();
        QTRY_VERIFY(!panel());
        QCOMPARE(p->stock, 1.0);
        QCOMPARE(state->data().moves.size(), size_t(1));
        QCOMPARE(onDisk<Product>(QStringLiteral("products.json"))[0].stock, 1.0);
    }

    // A delivery whose write failed late on the last day of the month is written again the next
    // morning into the moves document of the month it was received in.
    void aRetryTheNextMonthWritesTheDeliverysOwnMonth() {
        // The clock is shared with the state's time function, so setting it later moves the
        // state's own time. The state is built anew because it takes that function when it is
        // made.
        auto clock = std::make_shared<LocalTime>(LocalTime::fromParts(2025, 6, 30, 23, 55));
        state = std::make_unique<AppState>(std::make_unique<JsonStore>(DataFolder(QStringLiteral("calvera"), dir->path())),
                                           [clock] { return *clock; });
        state->load();
        auto p = addStored("Feverfen", "111", 0, 100);
        receiveWithAFailedWrite();
        if (QTest::currentTestFailed()) return;
        // The button is disabled during a save, so the retry waits until the failed one has
        // released it; a click before that would do nothing.
        QTRY_VERIFY(inPanel<QPushButton>("addToStock")->isEnabled());

        *clock = LocalTime::fromParts(2025, 7, 1, 8, 0);
        QVERIFY(QDir(docPath(QStringLiteral("products.json"))).removeRecursively());
        addToStock();
        QTRY_VERIFY(!panel());
        QCOMPARE(p->stock, 1.0);
        // The move is found under June although the retry runs on 1 July: the document follows the
        // time of receipt, not the time of writing.
        QCOMPARE(onDisk<StockMove>(QStringLiteral("moves-2025-06.json")).size(), size_t(1));
        QCOMPARE(onDisk<Product>(QStringLiteral("products.json"))[0].stock, 1.0);
    }

    void aSecondPressWhileSavingDoesNothing() {
        auto p = addStored("Feverfen", "111", 0, 100);
        openReceiveStock(window.get(), *state);
        scan(QStringLiteral("111"));
        // A successful save closes the panel and deletes the button with it; the QPointer turns
        // null then, so the check before the second press cannot touch a deleted button.
        QPointer<QPushButton> add = inPanel<QPushButton>("addToStock");
        // Both presses come before the event loop runs, so the first save is still on its way.
        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(add && !add->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton);
        QTRY_VERIFY(!panel());
        QCOMPARE(p->stock, 1.0);
        QCOMPARE(state->data().moves.size(), size_t(1));
        QCOMPARE(onDisk<StockMove>(QStringLiteral("moves-2025-06.json")).size(), size_t(1));
    }

    void refusedDeliveryKeepsThePanel() {
        auto p = addStored("Feverfen", "111", 0, 100);
        Panel* receive = openReceiveStock(window.get(), *state);
        addToStock();
        QCOMPARE(shownMessage(), QStringLiteral("Add at least one product."));
        scan(QStringLiteral("111"));
        // A negative cost is readable, so it passes the check for unreadable fields and gets a
        // message of its own, which is waited for rather than expected within the click.
        cardField(0, "receiveCost")->setText(QStringLiteral("-1"));
        addToStock();
        QTRY_COMPARE(shownMessage(), QStringLiteral("Cost cannot be negative."));
        QCOMPARE(panel(), receive);
        // Correcting the field is enough to go on in the same panel, and the single move at the
        // end shows that the refused attempts left nothing behind.
        cardField(0, "receiveCost")->setText(QStringLiteral("1"));
        addToStock();
        QTRY_VERIFY(!panel());
        QCOMPARE(p->stock, 1.0);
        QCOMPARE(state->data().moves.size(), size_t(1));
    }
};

QTEST_MAIN(ReceiveStockTest)
#include "receive_stock_test.moc"
