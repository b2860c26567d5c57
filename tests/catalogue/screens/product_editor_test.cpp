// The product editor driven offscreen: a new product with its opening batch, the form's checks, a
// refused barcode fixed and saved again, an existing product's batches with their expiry state and
// the write-off, and Delete with a failed write; with pictures in the three looks.
#include "catalogue/screens/product_editor.h"

#include "catalogue/screens/catalogue_screen_fixture.h"
#include "catalogue/screens/text_field.h"
#include "frame/screens/money_field.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCompleter>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

using namespace calvera;
using namespace calvera::catalogue_screens;

// Drives the product editor through its own widgets, found by object name with inPanel, and then
// checks up to three places: whether the panel is still open, what the state's data holds, and
// what reached the files in the data folder. Tests seed the catalogue with addStored or start from
// an empty one, fill the form with type and typeMoney, and press Save or Delete. Form checks
// answer inside the click, while refused barcodes, write errors and the closing of the panel come
// later and are waited for with the QTRY macros. Anything that must answer a second panel or a
// question is set up before the click that opens it.
class ProductEditorTest : public QObject, public ScreenFixture {
    Q_OBJECT

private:
    // Puts a product straight into the catalogue in memory, past the editor, so it has no opening
    // move and the moves a test later counts are the editor's own. The price of 450 is in
    // hundredths and shows in the form as 4.50. The returned pointer is the same object the
    // catalogue was given.
    std::shared_ptr<const Product> addStored(const char* name, std::vector<Batch> batches = {}, const char* barcode = "") {
        auto p = std::make_shared<Product>(QString::fromUtf8(name), QStringLiteral("pack"), 450);
        p->cost = 300;
        p->barcode = QString::fromLatin1(barcode);
        p->generic = QStringLiteral("Ibuprofen");
        p->strength = QStringLiteral("200 mg");
        p->form = QStringLiteral("Tablet");
        // formSuggestions() relies on this value: the one category the editor can suggest there
        // comes from this product.
        p->category = QStringLiteral("Pain relief");
        p->batches = std::move(batches);
        // Has to follow the assignment of the batches, as the stock is worked out from them: 4 + 1
        // + 6 + 2 gives the 13 that the batch test expects.
        p->recomputeStock();
        state->data().products.insertOrAssign(p->id, p);
        return p;
    }
    // setText replaces the whole text, also in a field that is read only, and does not emit
    // textEdited. A test that depends on what a user could really type uses QTest::keyClicks
    // instead. A missing field fails the test here, but the QVERIFY2 returns from this helper only
    // and the caller runs on.
    void type(const char* field, const QString& text) {
        auto* edit = inPanel<QLineEdit>(field);
        QVERIFY2(edit, field);
        edit->setText(text);
    }
    // The money fields are looked up as MoneyField and not as QLineEdit, and the amount goes in as
    // text, so "4.50" must pass through the field's own reading to become Money(450).
    void typeMoney(const char* field, const QString& text) {
        auto* money = inPanel<MoneyField>(field);
        QVERIFY2(money, field);
        money->setText(text);
    }
    // Returns once the click is handled, which can be before the write has ended, so callers wait
    // for the panel to close or for a message.
    void save() { QTest::mouseClick(inPanel<QPushButton>("saveProduct"), Qt::LeftButton); }
    // The texts of the labels on show (those of an earlier build wait hidden for their deletion).
    QStringList texts(const char* name) {
        QStringList out;
        // isHidden() tells whether a widget itself was hidden, not whether it can be seen, so the
        // direct parent is asked too: a label in a hidden row does not report itself as hidden.
        for (QLabel* l : panel()->findChildren<QLabel*>(QString::fromLatin1(name)))
            if (!l->isHidden() && l->parentWidget() && !l->parentWidget()->isHidden()) out << l->text();
        return out;
    }
    // The moves file is named after the month, and the fixture's clock stands at 1 June 2025, so a
    // move made by a test lands in this one. The result is empty when no move was recorded.
    std::vector<StockMove> movesOnDisk() { return onDisk<StockMove>(QStringLiteral("moves-2025-06.json")); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(loadFonts()); }
    // QtTest calls init and cleanup around each data row as well, so the rows of a data-driven
    // test do not see each other's products.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void newProductWithAnOpeningBatch() {
        Panel* editor = openProductEditor(window.get(), *state, nullptr);
        QVERIFY(editor);
        QCOMPARE(editor->title(), QStringLiteral("New medicine"));
        // The focus can arrive after the panel is opened, hence the wait.
        QTRY_VERIFY(inPanel<QLineEdit>("productName")->hasFocus());
        QVERIFY(!inPanel<QPushButton>("deleteProduct"));
        QCOMPARE(inPanel<QLineEdit>("productPackSize")->text(), QStringLiteral("1"));
        // The spaces around the name, and around the batch number below, are there to be trimmed:
        // the stored values are compared without them.
        type("productName", QStringLiteral(" Feverfen 200 mg "));
        typeMoney("productPrice", QStringLiteral("4.50"));
        type("productOpening", QStringLiteral("24"));
        type("productBatchNumber", QStringLiteral(" B1 "));
        // The expiry comes from the picker, which starts a year from today.
        auto* expiryButton = inPanel<QPushButton>("productExpiry");
        QCOMPARE(expiryButton->text(), QStringLiteral("Expiry date"));
        // Set up before the button is clicked, because the click is what opens the picker. While
        // the callback runs, inPanel finds the widgets of the picker and no longer those of the
        // editor.
        whenPanelAbove(editor, [this] {
            auto* calendar = inPanel<QCalendarWidget>("expiryCalendar");
            QVERIFY(calendar);
            // One year after the fixture's day, 1 June 2025. The two limits below are the same
            // ones the picker clamps its starting date to.
            QCOMPARE(calendar->selectedDate(), QDate(2026, 6, 1));
            QCOMPARE(calendar->minimumDate(), QDate(2020, 1, 1));
            QCOMPARE(calendar->maximumDate(), QDate(2040, 1, 1));
            calendar->setSelectedDate(QDate(2026, 3, 31));
            QTest::mouseClick(inPanel<QPushButton>("chooseDate"), Qt::LeftButton);
        });
        QTest::mouseClick(expiryButton, Qt::LeftButton);
        // Compared without waiting, so the picker has to be open, answered and closed again by the
        // time the click returns.
        QCOMPARE(expiryButton->text(), QStringLiteral("Exp 31 Mar 2026"));
        save();
        QTRY_VERIFY(!panel());
        QCOMPARE(state->data().products.size(), size_t(1));
        const Product& p = *state->data().products.at(0).second;
        QCOMPARE(p.name, QStringLiteral("Feverfen 200 mg"));
        // The test never fills in a unit, so this is the one a new product gets by itself.
        QCOMPARE(p.unit, QStringLiteral("pack"));
        QCOMPARE(p.price, Money(450));
        QCOMPARE(p.stock, 24.0);
        // The opening stock becomes the quantity of the batch, and is not kept beside it: the 24
        // typed once is both the product's stock and the batch's 24.
        QCOMPARE(p.batches, (std::vector<Batch>{Batch{QStringLiteral("B1"), LocalTime::fromParts(2026, 3, 31), 24}}));
        QCOMPARE(movesOnDisk().size(), size_t(1));
        QCOMPARE(shownMessage(), QString());
    }

    // The numbers sit just outside their limits: 100.5 against a highest tax rate of 100, and 0
    // and 100,001 against a pack size of 1 to 100,000, which has a different message at each end.
    // "expiry" is no field name but selects the branch that goes through the picker.
    void formChecksKeepThePanelOpen_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << "productName" << "  " << "Enter a name and a selling price.";
        QTest::newRow("tax 100.5") << "productTaxRate" << "100.5" << "Tax rate must be 0 to 100.";
        QTest::newRow("pack 0") << "productPackSize" << "0" << "Units per pack must be 1 or more.";
        QTest::newRow("pack 100001") << "productPackSize" << "100001" << "Units per pack must be 1 to 100,000.";
        QTest::newRow("negative cost") << "productCost" << "-2" << "Cost cannot be negative.";
        QTest::newRow("expiry without batch") << "expiry" << "" << "Enter the batch number for Feverfen.";
    }
    void formChecksKeepThePanelOpen() {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Panel* editor = openProductEditor(window.get(), *state, nullptr);
        // A valid name and price go in first, so that a row breaks one rule only. The "no name"
        // row then overwrites the name with blanks.
        type("productName", QStringLiteral("Feverfen"));
        // A price of zero counts as entered: the rows below get the message for their own field
        // and not the one about the selling price.
        typeMoney("productPrice", QStringLiteral("0"));
        if (field == QStringLiteral("productCost")) {
            typeMoney("productCost", text);
        } else if (field == QStringLiteral("expiry")) {
            // Takes the date the picker opens on. Any date will do, since the fault is an expiry
            // without a batch number.
            whenPanelAbove(editor, [this] { QTest::mouseClick(inPanel<QPushButton>("chooseDate"), Qt::LeftButton); });
            QTest::mouseClick(inPanel<QPushButton>("productExpiry"), Qt::LeftButton);
        } else {
            // The temporary byte array lives until the end of the full expression, so the pointer
            // stays valid for the whole call.
            type(field.toLatin1().constData(), text);
        }
        save();
        // No wait here: the check has to refuse within the click, before a write is started, which
        // is also why products.json must not exist at the end.
        QCOMPARE(shownMessage(), message);
        QVERIFY(host()->isError());
        QCOMPARE(panel(), editor);
        QCOMPARE(state->data().products.size(), size_t(0));
        QVERIFY(!QFile::exists(docPath(QStringLiteral("products.json"))));
    }

    void aRefusedBarcodeThenAFixedOneStoresOneBatchAndOneMove() {
        addStored("Dermil cream", {}, "111");
        Panel* editor = openProductEditor(window.get(), *state, nullptr);
        type("productName", QStringLiteral("Feverfen"));
        typeMoney("productPrice", QStringLiteral("3"));
        type("productBarcode", QStringLiteral("111"));
        type("productOpening", QStringLiteral("24"));
        type("productBatchNumber", QStringLiteral("B1"));
        save();
        // Unlike the form checks, this refusal may come after the click has returned, so it is
        // waited for.
        QTRY_COMPARE(shownMessage(), QStringLiteral("Barcode 111 is already used by Dermil cream."));
        QCOMPARE(panel(), editor);
        QCOMPARE(state->data().products.size(), size_t(1));
        type("productBarcode", QStringLiteral("222"));
        save();
        QTRY_VERIFY(!panel());
        // The catalogue keeps the order of insertion: Dermil cream is at 0 and the new product
        // follows it.
        const Product& p = *state->data().products.at(1).second;
        // The form was saved twice with the same batch and opening stock. Had the refused attempt
        // left anything behind, there would be two batches, a stock of 48 or a second move.
        QCOMPARE(p.batches.size(), size_t(1));
        QCOMPARE(p.stock, 24.0);
        QCOMPARE(movesOnDisk().size(), size_t(1));
    }

    void anEditedProductKeepsItsStockAndBarcodeRefusalChangesNothing() {
        addStored("Dermil cream", {}, "111");
        auto stored = addStored("Feverfen", {Batch{QStringLiteral("F1"), std::nullopt, 6}}, "999");
        // A copy by value, so that the comparison after the refusal would also notice a change
        // made inside the stored object itself.
        const Product before = *stored;
        Panel* editor = openProductEditor(window.get(), *state, stored);
        QCOMPARE(editor->title(), QStringLiteral("Edit medicine"));
        QCOMPARE(inPanel<MoneyField>("productPrice")->text(), QStringLiteral("4.50"));
        // The opening stock is asked for new products only. The stock of an existing one comes
        // from its batches, so an edit has no field to overwrite it.
        QVERIFY(!inPanel<QLineEdit>("productOpening"));
        type("productName", QStringLiteral("Feverfen forte"));
        type("productBarcode", QStringLiteral("111"));
        save();
        QTRY_COMPARE(shownMessage(), QStringLiteral("Barcode 111 is already used by Dermil cream."));
        QCOMPARE(*state->data().products.find(before.id)->get(), before);
        // The product's own barcode again, which must not count as taken by another product.
        type("productBarcode", QStringLiteral("999"));
        save();
        QTRY_VERIFY(!panel());
        const Product& after = *state->data().products.find(before.id)->get();
        QCOMPARE(after.name, QStringLiteral("Feverfen forte"));
        QCOMPARE(after.batches, before.batches);
        QCOMPARE(after.unit, before.unit);
        // Only the name changed, so the stock did not move and nothing is recorded.
        QVERIFY(movesOnDisk().empty());
    }

    void batchRowsShowTheirExpiryAndExpiredStockIsWrittenOff() {
        // Counted from 1 June 2025 the dates fall on 31 May, 1 June and 1 July. A batch counts as
        // expired on its expiry day already, so OLD and TODAY are both "bad", the one 30 days
        // ahead is "warn", and the one without a date has no status.
        auto stored = addStored("Feverfen", {Batch{QStringLiteral("OLD"), daysFromNow(-1), 4},
                                             Batch{QStringLiteral("TODAY"), daysFromNow(0), 1},
                                             Batch{QStringLiteral("SOON"), daysFromNow(30), 6},
                                             Batch{QString(), std::nullopt, 2}});
        Panel* editor = openProductEditor(window.get(), *state, stored);
        QCOMPARE(texts("stockTitle"), QStringList{QStringLiteral("Stock: 13 pack")});
        QCOMPARE(texts("batchTitle"), (QStringList{"Batch OLD", "Batch TODAY", "Batch SOON", "No batch number"}));
        QCOMPARE(texts("batchSubtitle"),
                 (QStringList{"Expired 31 May 2025", "Expired 1 Jun 2025", "Expires 1 Jul 2025", "No expiry date"}));
        QStringList tones;
        for (QLabel* icon : panel()->findChildren<QLabel*>(QStringLiteral("batchIcon"))) tones << icon->property("status").toString();
        QCOMPARE(tones, (QStringList{"bad", "bad", "warn", ""}));
        editor->dismiss();
        for (const Look& look : kLooks) {
            applyLook(look);
            openProductEditor(window.get(), *state, stored);
            QScrollBar* bar = panel()->scrollArea()->verticalScrollBar();
            // Lets the layout run first, since the scroll bar has its real maximum only after
            // that. The batches are at the lower end of the form.
            QCoreApplication::processEvents();
            bar->setValue(bar->maximum());
            shoot(*window, QStringLiteral("editor-existing-") + QString::fromLatin1(look.name));
            panel()->dismiss();
        }
        applyLook(kLooks[0]);
        // The first editor was dismissed above, so the pointer is set to the new panel before it
        // is compared again.
        editor = openProductEditor(window.get(), *state, stored);

        // The answer has to be waiting before the click, which raises the question.
        answerNextQuestion(true);
        QTest::mouseClick(inPanel<QPushButton>("writeOffExpired"), Qt::LeftButton);
        // 13 less the 4 of OLD and the 1 of TODAY leaves 8. The panel stays open and rebuilds its
        // rows in place.
        QTRY_COMPARE(texts("stockTitle"), QStringList{QStringLiteral("Stock: 8 pack")});
        QCOMPARE(panel(), editor);
        // After the rebuild the old button may be gone already or may still be hidden, waiting for
        // its deletion, so either is accepted.
        QTRY_VERIFY(!inPanel<QPushButton>("writeOffExpired") || inPanel<QPushButton>("writeOffExpired")->isHidden());
        QCOMPARE(texts("batchTitle"), (QStringList{"Batch SOON", "No batch number"}));
        const std::vector<StockMove> moves = movesOnDisk();
        // One move for each expired batch, in the order of the batches: the first takes off the 4
        // of OLD.
        QCOMPARE(moves.size(), size_t(2));
        QCOMPARE(moves[0].delta, -4.0);
        QCOMPARE(moves[0].reason, MoveReason::expired);
        QCOMPARE(moves[0].note, QStringLiteral("Expired"));
        // Save after the write-off keeps it.
        save();
        QTRY_VERIFY(!panel());
        // Looked up by id, as the catalogue's entry may by now be another object than the one put
        // in at the start. A save that wrote back the batches the editor was opened with would
        // give 13 here.
        QCOMPARE(state->data().products.find(stored->id)->get()->stock, 8.0);
    }

    void failedWritesOfDeleteAndWriteOffAreShown() {
        auto stored = addStored("Feverfen", {Batch{QStringLiteral("OLD"), daysFromNow(-1), 4}});
        QVERIFY(QDir().mkpath(docPath(QStringLiteral("products.json"))));  // the products document cannot be written
        Panel* editor = openProductEditor(window.get(), *state, stored);
        answerNextQuestion(true);
        QTest::mouseClick(inPanel<QPushButton>("writeOffExpired"), Qt::LeftButton);
        QTRY_VERIFY(shownMessage().startsWith(QStringLiteral("Something went wrong: ")));
        QVERIFY(host()->isError());
        // Both failures begin with the same words, so the first message is taken away; otherwise
        // the wait after Delete would be met by the old one.
        host()->hideMessage();
        answerNextQuestion(true);
        QTest::mouseClick(inPanel<QPushButton>("deleteProduct"), Qt::LeftButton);
        QTRY_VERIFY(shownMessage().startsWith(QStringLiteral("Something went wrong: ")));
        QCOMPARE(panel(), editor);
        QVERIFY(!state->data().products.contains(stored->id));  // removed in memory
        QVERIFY(QDir(docPath(QStringLiteral("products.json"))).removeRecursively());
    }

    // A new product whose write fails is in the catalogue with its opening move: what that move
    // recorded can no longer be typed over, so saving again stores the stock the move says.
    void aNewProductSavedAgainAfterAFailedWriteKeepsItsOpeningStock() {
        // A folder with the document's name stands where the file belongs, so writing the file
        // fails until the folder is removed further down.
        QVERIFY(QDir().mkpath(docPath(QStringLiteral("products.json"))));
        Panel* editor = openProductEditor(window.get(), *state, nullptr);
        type("productName", QStringLiteral("Feverfen"));
        typeMoney("productPrice", QStringLiteral("3"));
        type("productOpening", QStringLiteral("24"));
        save();
        QTRY_VERIFY(shownMessage().startsWith(QStringLiteral("Something went wrong: ")));
        QCOMPARE(panel(), editor);
        // A disabled button ignores clicks, so the second save has to wait until the first has
        // given the button back.
        QTRY_VERIFY(inPanel<QPushButton>("saveProduct")->isEnabled());
        auto* opening = inPanel<QLineEdit>("productOpening");
        opening->setFocus();
        opening->selectAll();
        // Real key presses, because they respect a field that no longer takes input, while type()
        // would set the text regardless. The 30 must not arrive: the stock at the end is still 24.
        QTest::keyClicks(opening, QStringLiteral("30"));
        type("productName", QStringLiteral("Feverfen 200"));  // the rest of the form still edits
        // Removed before the second save, which would otherwise fail in the same way.
        QVERIFY(QDir(docPath(QStringLiteral("products.json"))).removeRecursively());
        host()->hideMessage();
        save();
        QTRY_VERIFY(!panel());
        // The second save changes the product the first one left in memory. A fresh id for each
        // attempt would leave two products and two moves here.
        QCOMPARE(state->data().products.size(), size_t(1));
        const Product& p = *state->data().products.at(0).second;
        QCOMPARE(p.name, QStringLiteral("Feverfen 200"));
        const std::vector<StockMove> moves = movesOnDisk();
        QCOMPARE(moves.size(), size_t(1));
        QCOMPARE(p.stock, moves[0].delta);
        QCOMPARE(p.stock, 24.0);
    }

    // After a Delete whose write failed the product has left the catalogue; Save must not store it
    // again as a new product with an opening move of the stock it had.
    void saveAfterAFailedDeleteStoresNothing() {
        auto stored = addStored("Feverfen", {Batch{QStringLiteral("B1"), daysFromNow(100), 8}});
        QVERIFY(QDir().mkpath(docPath(QStringLiteral("products.json"))));
        Panel* editor = openProductEditor(window.get(), *state, stored);
        answerNextQuestion(true);
        QTest::mouseClick(inPanel<QPushButton>("deleteProduct"), Qt::LeftButton);
        QTRY_VERIFY(shownMessage().startsWith(QStringLiteral("Something went wrong: ")));
        QCOMPARE(panel(), editor);
        QVERIFY(!state->data().products.contains(stored->id));
        // Waits for the failed delete to end, so that the clicks below reach enabled buttons.
        QTRY_VERIFY(inPanel<QPushButton>("deleteProduct")->isEnabled());
        QVERIFY(QDir(docPath(QStringLiteral("products.json"))).removeRecursively());
        host()->hideMessage();
        save();
        QTRY_COMPARE(shownMessage(), QStringLiteral("This product is no longer in the catalogue."));
        QCOMPARE(panel(), editor);
        QVERIFY(!state->data().products.contains(stored->id));
        // A product stored anew with its 8 units would have brought an opening move with it.
        QVERIFY(state->data().moves.empty());
        // Delete again writes the delete.
        host()->hideMessage();
        // The product has already left the memory, but the file has not been written without it.
        // Delete must still do that and not stop because there is nothing to remove.
        answerNextQuestion(true);
        QTest::mouseClick(inPanel<QPushButton>("deleteProduct"), Qt::LeftButton);
        QTRY_VERIFY(!panel());
        QCOMPARE(shownMessage(), QString());
        state->store().drain();
        // A second store over the same folder reads the files themselves, so the result does not
        // rest on what the first one holds in memory. The drain comes before it so that no write
        // is still under way.
        JsonStore reader(DataFolder(QStringLiteral("calvera"), dir->path()));
        QVERIFY(reader.loadAll(kNow).products.empty());
        QVERIFY(movesOnDisk().empty());
    }

    void formSuggestions() {
        // Set before the editor opens, because the helper text of the tax field quotes this rate.
        state->data().settings.defaultTaxRate = 7.5;
        addStored("Dermil cream");
        openProductEditor(window.get(), *state, nullptr);
        auto* form = panel()->findChild<TextField*>(QStringLiteral("productFormField"));
        // With nothing typed the whole list is offered.
        QCOMPARE(form->shownSuggestions().size(), 14);
        QTest::keyClicks(form->lineEdit(), QStringLiteral("su"));
        // The letters may stand anywhere and in either case: "su" is found inside Capsule as well
        // as at the start of the other two.
        QCOMPARE(form->shownSuggestions(), (QStringList{"Capsule", "Suspension", "Suppository"}));
        auto* category = panel()->findChild<TextField*>(QStringLiteral("productCategoryField"));
        QCOMPARE(category->shownSuggestions(), QStringList{QStringLiteral("Pain relief")});
        QCOMPARE(panel()->findChild<TextField*>(QStringLiteral("productTaxRateField"))->helper()->text(),
                 QStringLiteral("Leave empty to use the store rate (7.5%)"));
        // Track stock off hides the opening stock but keeps its text.
        type("productOpening", QStringLiteral("12"));
        inPanel<QCheckBox>("productTrackStock")->setChecked(false);
        // isVisibleTo asks whether the field would show if the panel did, so the answer does not
        // depend on the state of the window.
        QVERIFY(!inPanel<QLineEdit>("productOpening")->isVisibleTo(panel()));
        inPanel<QCheckBox>("productTrackStock")->setChecked(true);
        QCOMPARE(inPanel<QLineEdit>("productOpening")->text(), QStringLiteral("12"));
    }

    // An open suggestion list takes the first Escape and the form stays as typed; the panel closes
    // only on the next Escape. The key comes through the window (to the list, as the platform
    // delivers it while the list has the keyboard), or straight to the field that has the focus.
    void escapeClosesTheSuggestionsFirst_data() {
        QTest::addColumn<bool>("toField");
        QTest::newRow("through the window") << false;
        QTest::newRow("to the field") << true;
    }
    void escapeClosesTheSuggestionsFirst() {
        QFETCH(bool, toField);
        Panel* editor = openProductEditor(window.get(), *state, nullptr);
        window->activateWindow();
        // Keys sent through the window go to whatever has the focus, and a window that is not
        // active gives it to none of its fields.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        type("productName", QStringLiteral("Feverfen"));
        auto* form = panel()->findChild<TextField*>(QStringLiteral("productFormField"));
        form->lineEdit()->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(form->lineEdit(), QStringLiteral("su"));
        // Guarded pointers, since closing may also delete: a list that is gone counts as closed
        // below, and a panel that is gone fails the check without being touched.
        QPointer<QAbstractItemView> list = form->completer()->popup();
        QTRY_VERIFY(list->isVisible());
        QPointer<Panel> stillOpen(editor);
        if (toField)
            QTest::keyClick(form->lineEdit(), Qt::Key_Escape);
        else
            QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!list || !list->isVisible());
        // Gives a late close of the panel the chance to happen before the test says that it stayed
        // open.
        QCoreApplication::processEvents();
        QVERIFY(stillOpen && stillOpen->isOpen());
        QCOMPARE(panel(), editor);
        QCOMPARE(inPanel<QLineEdit>("productName")->text(), QStringLiteral("Feverfen"));
        // Escape closes the list without taking a suggestion, so the two typed letters remain as
        // they are.
        QCOMPARE(form->text(), QStringLiteral("su"));
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!panel());
    }

    void pictures() {
        for (const Look& look : kLooks) {
            applyLook(look);
            openProductEditor(window.get(), *state, nullptr);
            type("productName", QStringLiteral("Feverfen 200 mg"));
            type("productGeneric", QStringLiteral("Ibuprofen"));
            typeMoney("productPrice", QStringLiteral("4.50"));
            type("productOpening", QStringLiteral("24"));
            shoot(*window, QStringLiteral("editor-new-") + QString::fromLatin1(look.name));
            // Only the Arabic look can show that the title is translated and the window is
            // mirrored.
            if (QString::fromLatin1(look.language) == QStringLiteral("ar")) {
                QCOMPARE(panel()->title(), QStringLiteral("دواء جديد"));
                QCOMPARE(window->layoutDirection(), Qt::RightToLeft);
            }
            panel()->dismiss();
        }
    }
};

QTEST_MAIN(ProductEditorTest)
#include "product_editor_test.moc"
