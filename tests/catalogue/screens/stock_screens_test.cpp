// The count panels and the expiry card driven offscreen: counts typed and refused, a batch counted
// to 0, the card's entries, badges and row limit, and its write-off; with pictures in the three
// looks.
#include "catalogue/screens/expiry_card.h"
#include "catalogue/screens/stock_count_panel.h"

#include "catalogue/screens/catalogue_screen_fixture.h"
#include "catalogue/screens/text_field.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

using namespace calvera;
using namespace calvera::catalogue_screens;

// Drives the count panel and the expiry card as a user would, typing into named fields and
// clicking buttons, then reads the outcome from labels and from the app state. A test stores
// products with addStored, opens a panel or builds a card on the same state, and checks the record
// through the pointer it kept. A save changes the record in memory during the click, while the
// write and the closing of the panel follow later, so the panel is awaited with the QTRY_ macros,
// which run the event loop until the value fits or time runs out. init and cleanup run around each
// data row, so a row finds no products or moves of the one before.
class StockScreensTest : public QObject, public ScreenFixture {
    Q_OBJECT

private:
    // The store gets the very pointer that is returned, and the tests read results through it
    // after a count, so they depend on the store keeping that object and changing it in place.
    // With batches the stock argument is only a placeholder: recomputeStock replaces it with the
    // batches' sum, so 0 with batches of 5 and 3 becomes 8. cost is in cents, 250 being $2.50.
    std::shared_ptr<const Product> addStored(const char* name, double stock, std::vector<Batch> batches = {}, Money cost = 250) {
        auto p = std::make_shared<Product>(QString::fromUtf8(name), QStringLiteral("pack"), 450);
        p->cost = cost;
        p->stock = stock;
        p->packSize = 10;
        p->batches = std::move(batches);
        p->recomputeStock();
        state->data().products.insertOrAssign(p->id, p);
        return p;
    }
    // The button is looked up at each call, so the helper works again after a panel was closed and
    // another opened. Qt delivers no click to a disabled button, so a test that saves twice in one
    // panel must first wait for the button to be enabled.
    void saveCount() { QTest::mouseClick(inPanel<QPushButton>("saveCount"), Qt::LeftButton); }
    // The texts of the labels on show (those of an earlier build wait hidden for their deletion).
    QStringList labels(QWidget* in, const char* name) {
        QStringList out;
        // isVisibleTo asks whether the label would show if its container did, so this also works
        // for a card that was never put in a window, where isVisible would be false for each
        // label.
        for (QLabel* l : in->findChildren<QLabel*>(QString::fromLatin1(name)))
            if (l->isVisibleTo(in)) out << l->text();
        return out;
    }

private Q_SLOTS:
    // When this check fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(loadFonts()); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The stock column is the stock expected after the save, which for a refused row is the 10 the
    // product started with. Qt Test checks the type of each value against its column at run time,
    // so the numbers are written as 7.0 and not 7.
    void singleCount_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("stock");
        QTest::addColumn<QString>("refusal");
        const QString notANumber = QStringLiteral("Enter a number.");
        const QString tooLarge = QStringLiteral("A count must be a number of at most 1,000,000 packs.");
        QTest::newRow("seven") << "7" << true << 7.0 << QString();
        // A single quantity may be counted below 0, unlike a batch, whose field refuses "-1" in
        // batchCount.
        QTest::newRow("negative") << "-2" << true << -2.0 << QString();
        QTest::newRow("exponent") << "1e2" << true << 100.0 << QString();
        QTest::newRow("decimal") << " 1.5 " << true << 1.5 << QString();
        QTest::newRow("decimal comma") << "1,5" << false << 10.0 << notANumber;
        QTest::newRow("NaN") << "NaN" << false << 10.0 << notANumber;
        QTest::newRow("empty") << "" << false << 10.0 << notANumber;
        // Refused by the count's own rule rather than the form's: the panel stays all the same.
        QTest::newRow("too many") << "1000001" << false << 10.0 << tooLarge;
        // The exponent is read before the limit applies: -2e6 is a valid number, -2,000,000, and
        // is refused for its size, so the limit holds on both sides of 0.
        QTest::newRow("too few") << "-2e6" << false << 10.0 << tooLarge;
    }
    void singleCount() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(double, stock);
        QFETCH(QString, refusal);
        auto p = addStored("Feverfen", 10);
        Panel* count = openStockCount(window.get(), *state, *p);
        QCOMPARE(count->title(), QStringLiteral("Count stock: Feverfen"));
        auto* qty = inPanel<QLineEdit>("countedQty");
        // Focus reaches the field only once the event loop has run, so it is awaited and not
        // compared at once.
        QTRY_VERIFY(qty->hasFocus());
        QCOMPARE(qty->text(), QStringLiteral("10"));
        QCOMPARE(inPanel<QLineEdit>("countReason")->text(), QStringLiteral("Stock count"));
        qty->setText(typed);
        saveCount();
        // Compared without waiting, for accepted and refused rows alike: the count is applied, or
        // turned down, before the click returns.
        QCOMPARE(p->stock, stock);
        if (!accepted) {
            QTRY_COMPARE(shownMessage(), refusal);
            QCOMPARE(panel(), count);
            QVERIFY(state->data().moves.empty());
            QVERIFY(qty->isEnabled());  // nothing was counted: the field is still for typing
            return;
        }
        QTRY_VERIFY(!panel());
        QCOMPARE(state->data().moves.size(), size_t(1));
        QCOMPARE(state->data().moves[0].note, QStringLiteral("Stock count"));
    }

    void batchCount() {
        auto p = addStored("Dermil", 0, {Batch{QStringLiteral("A"), daysFromNow(40), 5}, Batch{QStringLiteral("B"), std::nullopt, 3}});
        Panel* count = openStockCount(window.get(), *state, *p);
        // The label after the batches belongs to another field of the form, so only the first two
        // are compared.
        QCOMPARE(labels(count, "fieldLabel").mid(0, 2), (QStringList{"Batch A", "Batch B"}));
        // Exactly one helper is expected, since batch B has no expiry date to show. The fixture's
        // day is 1 Jun 2025, and 40 days on is 11 Jul.
        QCOMPARE(labels(count, "fieldHelper"), QStringList{QStringLiteral("Expires 11 Jul 2025")});
        QTRY_VERIFY(inPanel<QLineEdit>("batchCount0")->hasFocus());
        // A negative batch count is stopped by the form with the same message as text that is no
        // number, and the panel stays open for the correction below.
        inPanel<QLineEdit>("batchCount1")->setText(QStringLiteral("-1"));
        saveCount();
        QCOMPARE(shownMessage(), QStringLiteral("Enter a number."));
        QCOMPARE(panel(), count);
        inPanel<QLineEdit>("batchCount1")->setText(QStringLiteral("0"));
        // The spaces around the reason are typed on purpose: the move must carry "Shelf check"
        // without them.
        inPanel<QLineEdit>("countReason")->setText(QStringLiteral("  Shelf check "));
        saveCount();
        QTRY_VERIFY(!panel());
        // Batch B, counted from 3 to 0, leaves the list, and A with its untouched 5 is what
        // remains. Only B changed, so there is one move, of -3.
        QCOMPARE(p->batches.size(), size_t(1));
        QCOMPARE(p->stock, 5.0);
        QCOMPARE(state->data().moves.size(), size_t(1));
        QCOMPARE(state->data().moves[0].delta, -3.0);
        QCOMPARE(state->data().moves[0].batch, QStringLiteral("B"));
        QCOMPARE(state->data().moves[0].note, QStringLiteral("Shelf check"));
    }

    // The stored batches change while the panel is open (a batch sold out and left the list, a
    // delivery added another before the rest): each typed count still reaches its own batch.
    void batchCountsFollowTheirBatchesWhenTheListChanges() {
        // Applied by position, the typed 5, 1 and 4 would land on N, C and B. Matched by batch,
        // the 5 for A finds nothing and is dropped, C goes from 2 to 4, B from 3 to 1, and N keeps
        // its 7, for a stock of 7 + 4 + 1 = 12.
        auto p = addStored("Dermil", 0, {Batch{QStringLiteral("A"), std::nullopt, 5}, Batch{QStringLiteral("B"), std::nullopt, 3},
                                         Batch{QStringLiteral("C"), std::nullopt, 2}});
        openStockCount(window.get(), *state, *p);
        inPanel<QLineEdit>("batchCount0")->setText(QStringLiteral("5"));
        inPanel<QLineEdit>("batchCount1")->setText(QStringLiteral("1"));
        inPanel<QLineEdit>("batchCount2")->setText(QStringLiteral("4"));
        state->data().products.change(p->id, [](Product& r) {
            r.batches = {Batch{QStringLiteral("N"), std::nullopt, 7}, Batch{QStringLiteral("C"), std::nullopt, 2},
                         Batch{QStringLiteral("B"), std::nullopt, 3}};
            r.recomputeStock();
        });
        saveCount();
        QTRY_VERIFY(!panel());
        QCOMPARE(p->batches, (std::vector<Batch>{Batch{QStringLiteral("N"), std::nullopt, 7},
                                                 Batch{QStringLiteral("C"), std::nullopt, 4},
                                                 Batch{QStringLiteral("B"), std::nullopt, 1}}));
        QCOMPARE(p->stock, 12.0);
        QCOMPARE(state->data().moves.size(), size_t(2));
        // Moves come in the order of the stored list, where C now stands before B, not in the
        // order of the form's fields.
        QCOMPARE(state->data().moves[0].batch, QStringLiteral("C"));
        QCOMPARE(state->data().moves[0].delta, 2.0);
        QCOMPARE(state->data().moves[1].batch, QStringLiteral("B"));
        QCOMPARE(state->data().moves[1].delta, -2.0);
    }

    // Enter in the reason, the panel's last field, saves the count as the button does, for a
    // single quantity and per batch.
    void enterInTheReasonSavesTheCount_data() {
        QTest::addColumn<bool>("batches");
        QTest::newRow("single") << false;
        QTest::newRow("batches") << true;
    }
    void enterInTheReasonSavesTheCount() {
        QFETCH(bool, batches);
        auto p = batches ? addStored("Dermil", 0, {Batch{QStringLiteral("A"), daysFromNow(40), 5}})
                         : addStored("Feverfen", 10);
        openStockCount(window.get(), *state, *p);
        auto* counted = inPanel<QLineEdit>(batches ? "batchCount0" : "countedQty");
        // The panel gives its first field the focus some time after opening. Waiting for that here
        // keeps a late change of focus from taking it back from the reason field.
        QTRY_VERIFY(counted->hasFocus());
        counted->setText(QStringLiteral("4"));
        auto* reason = inPanel<QLineEdit>("countReason");
        reason->setFocus();
        QTest::keyClick(reason, Qt::Key_Return);
        QTRY_VERIFY(!panel());
        // Both rows end at 4 packs with one move, the single one from 10 and the batch one from 5.
        QCOMPARE(p->stock, 4.0);
        QCOMPARE(state->data().moves.size(), size_t(1));
    }

    // Stock left with fractions of a pack by sales of loose units shows rounded to three places
    // ("8.833"); saving the count with the fields as prefilled changes nothing and records no
    // move, while a field typed over counts what was typed.
    void anUntouchedCountChangesNothing_data() {
        QTest::addColumn<bool>("batches");
        QTest::newRow("single") << false;
        QTest::newRow("batches") << true;
    }
    void anUntouchedCountChangesNothing() {
        QFETCH(bool, batches);
        // Shown as "8.833", this quantity would lose 0.000333 of a pack if the prefilled text were
        // simply read back, and a move would record a difference nobody counted.
        const double held = 8.833333;
        auto p = batches ? addStored("Dermil", 0, {Batch{QStringLiteral("A"), daysFromNow(40), held},
                                                   Batch{QStringLiteral("B"), daysFromNow(80), 0.333333}})
                         : addStored("Feverfen", held);
        // A full copy, so that the comparison after the save covers the whole record, its batches
        // included, and not just the stock.
        const Product before = *p;
        Panel* count = openStockCount(window.get(), *state, *p);
        QVERIFY(count);
        QCOMPARE(inPanel<QLineEdit>(batches ? "batchCount0" : "countedQty")->text(), QStringLiteral("8.833"));
        saveCount();
        QTRY_VERIFY(!panel());
        QCOMPARE(*p, before);
        QVERIFY(state->data().moves.empty());
        QCOMPARE(shownMessage(), QString());

        // Typing the shown text anew is a count all the same.
        openStockCount(window.get(), *state, *p);
        auto* field = inPanel<QLineEdit>(batches ? "batchCount0" : "countedQty");
        // The same number as the prefilled text but not the same text, which is what marks the
        // field as typed in. The stock then becomes 8.833 and the small difference is recorded. In
        // the batch row the second batch is untouched and adds no move of its own.
        field->setText(QStringLiteral("8.8330"));
        saveCount();
        QTRY_VERIFY(!panel());
        QCOMPARE(batches ? p->batches[0].qty : p->stock, 8.833);
        QCOMPARE(state->data().moves.size(), size_t(1));
        QCOMPARE(state->data().moves[0].delta, roundQty(8.833 - held));
    }

    // A count whose write fails stays in memory and keeps its panel open; saving again writes that
    // count, never counting a second time (a batch counted to 0 has left the list by then, so the
    // batches no longer stand where the form's fields do).
    void aCountSavedAgainAfterAFailedWriteCountsOnce_data() {
        QTest::addColumn<bool>("batches");
        QTest::newRow("single") << false;
        QTest::newRow("batches") << true;
    }
    void aCountSavedAgainAfterAFailedWriteCountsOnce() {
        QFETCH(bool, batches);
        auto p = batches ? addStored("Dermil", 0, {Batch{QStringLiteral("A"), daysFromNow(40), 5},
                                                   Batch{QStringLiteral("B"), daysFromNow(80), 3}})
                         : addStored("Feverfen", 10);
        // A directory standing under the document's file name makes the write fail, while the
        // count in memory goes through.
        QVERIFY(QDir().mkpath(docPath(QStringLiteral("products.json"))));  // the products document cannot be written
        Panel* count = openStockCount(window.get(), *state, *p);
        if (batches) {
            // With A counted to 0, B moves up to position 0. A retry that read the form again by
            // position would count B as 0 too, emptying the list and adding a second move of -3.
            inPanel<QLineEdit>("batchCount0")->setText(QStringLiteral("0"));
        } else {
            inPanel<QLineEdit>("countedQty")->setText(QStringLiteral("7"));
        }
        saveCount();
        QTRY_VERIFY(shownMessage().startsWith(QStringLiteral("Something went wrong: ")));
        QVERIFY(host()->isError());
        QCOMPARE(panel(), count);
        // The button must be usable again before the retry, since the second click would otherwise
        // be lost.
        QTRY_VERIFY(inPanel<QPushButton>("saveCount")->isEnabled());
        const double counted = batches ? 3.0 : 7.0;
        QCOMPARE(p->stock, counted);
        QCOMPARE(state->data().moves.size(), size_t(1));
        // What the count recorded is no longer edited: the retry writes it as it stands.
        QVERIFY(!inPanel<QLineEdit>(batches ? "batchCount1" : "countedQty")->isEnabled());

        QVERIFY(QDir(docPath(QStringLiteral("products.json"))).removeRecursively());
        // The first error is cleared here so that the empty message checked after the retry shows
        // that the second save raised none.
        host()->hideMessage();
        saveCount();
        QTRY_VERIFY(!panel());
        QCOMPARE(shownMessage(), QString());
        QCOMPARE(p->stock, counted);
        if (batches) QCOMPARE(p->batches, (std::vector<Batch>{Batch{QStringLiteral("B"), daysFromNow(80), 3}}));
        QCOMPARE(state->data().moves.size(), size_t(1));
        QCOMPARE(state->data().moves[0].delta, batches ? -5.0 : -3.0);
        // Must come before the folder is read, so that no write is still pending when the second
        // store opens the documents.
        state->store().drain();
        // A separate store on the same folder reads what was really written, so the checks below
        // don't depend on the state in memory. The move has to be there as well as the product.
        JsonStore reader(DataFolder(QStringLiteral("calvera"), dir->path()));
        const AppData disk = reader.loadAll(kNow);
        QCOMPARE(disk.products.size(), size_t(1));
        QCOMPARE(disk.products.at(0).second->stock, counted);
        QCOMPARE(disk.moves.size(), size_t(1));
    }

    void expiryCardListsAndWritesOff() {
        // Batch NEW, 120 days ahead, lies outside the card's 90 days: it has no row and counts in
        // neither badge.
        addStored("Feverfen", 0, {Batch{QStringLiteral("OLD"), daysFromNow(-3), 4}, Batch{QStringLiteral("NEW"), daysFromNow(120), 4}});
        auto soon = addStored("Dermil", 0, {Batch{QString(), daysFromNow(10), 2.5}}, 101);
        state->data().products.change(soon->id, [](Product& r) { r.generic = QStringLiteral("Hydrocortisone"); });
        addStored("Coldex", 0, {Batch{QStringLiteral("T"), daysFromNow(0), 1}});
        int changes = 0;
        auto* card = new ExpiryCard(*state, [&changes] { ++changes; });
        window->layout()->addWidget(card);
        // Rows are ordered by expiry date, not by insertion: 3 days ago, today, then in 10 days.
        QCOMPARE(labels(card, "expiryTitle"), (QStringList{"Feverfen", "Coldex", "Dermil · Hydrocortisone"}));
        QCOMPARE(labels(card, "expiryDetails"),
                 (QStringList{"Batch OLD · Expired 29 May 2025 · 4 packs", "Batch T · Expired 1 Jun 2025 · 1 packs",
                              "Batch - · Expires 11 Jun 2025 (10 days) · 2.5 packs"}));
        // A batch that expires today already counts as expired, so the badge adds OLD's 4 packs
        // and T's 1 at $2.50 each, $12.50.
        QCOMPARE(card->findChild<ColorBadge*>(QStringLiteral("expiredBadge"))->text(), QStringLiteral("2 expired · $12.50"));
        QCOMPARE(card->findChild<ColorBadge*>(QStringLiteral("expiringBadge"))->text(),
                 QStringLiteral("1 expiring within 90 days · $2.53"));
        // 2.5 packs at 101 cents make 252.5, shown rounded up as $2.53. Only the batch still to
        // expire shows a value; the two expired rows have a write-off button.
        QCOMPARE(labels(card, "expiryValue"), QStringList{QStringLiteral("$2.53")});
        QCOMPARE(card->findChildren<QPushButton*>(QStringLiteral("writeOff")).size(), 2);

        // The write-off asks for confirmation, so the answer is set up before the click that
        // raises the question.
        answerNextQuestion(true);
        QTest::mouseClick(card->findChildren<QPushButton*>(QStringLiteral("writeOff")).at(0), Qt::LeftButton);
        QTRY_COMPARE(changes, 1);
        QTRY_COMPARE(labels(card, "expiryTitle"), (QStringList{"Coldex", "Dermil · Hydrocortisone"}));
        // Feverfen was stored first and headed the list. Only its expired batch is gone: the 4
        // packs of NEW remain in stock.
        QCOMPARE(state->data().products.at(0).second->stock, 4.0);
        QCOMPARE(shownMessage(), QString());
    }

    void expiryCardShowsThirtyRowsButCountsAll() {
        // The batches expire from 20 days ago to 24 days ahead. Those for i from 0 to 20 are
        // expired, today's included, which makes 21, and the other 24 are within 90 days. At 100
        // cents each the amounts equal the counts.
        for (int i = 0; i < 45; ++i) addStored("P", 0, {Batch{QString::number(i), daysFromNow(i - 20), 1}}, 100);
        const auto hidden = addStored("Hidden", 0, {Batch{QStringLiteral("H"), daysFromNow(-1), 1}});
        // An inactive product is left out altogether: with its batch the expired badge would show
        // 22 and $2.50 more.
        state->data().products.setActive(hidden->id, false);
        // This card gets no parent, so the test owns it and deletes it itself, unlike the cards
        // added to the window's layout, which go with the window.
        auto* card = new ExpiryCard(*state);
        QCOMPARE(card->findChildren<QWidget*>(QStringLiteral("expiryRow")).size(), ExpiryCard::kMaxRows);
        QCOMPARE(card->findChild<ColorBadge*>(QStringLiteral("expiredBadge"))->text(), QStringLiteral("21 expired · $21.00"));
        QCOMPARE(card->findChild<ColorBadge*>(QStringLiteral("expiringBadge"))->text(),
                 QStringLiteral("24 expiring within 90 days · $24.00"));
        delete card;
        state->data().products.clear();
        card = new ExpiryCard(*state);
        QCOMPARE(labels(card, "noExpiry"), QStringList{QStringLiteral("No batches are expired or close to expiry.")});
        delete card;
    }

    void pictures() {
        auto plain = addStored("Feverfen 200 mg", 23.5);
        // One batch expired, one due within 90 days, and one with neither number nor expiry, so
        // that the pictures show each kind of row side by side.
        auto batched = addStored("Dermil cream", 0, {Batch{QStringLiteral("D-2291"), daysFromNow(-5), 4},
                                                    Batch{QStringLiteral("D-2304"), daysFromNow(45), 12},
                                                    Batch{QString(), std::nullopt, 2}});
        state->data().products.change(batched->id, [](Product& r) {
            r.generic = QStringLiteral("Hydrocortisone");
            r.strength = QStringLiteral("1%");
            r.form = QStringLiteral("Cream");
        });
        addStored("Coldex syrup", 0, {Batch{QStringLiteral("C7"), daysFromNow(0), 3}});
        // The card on a page as the Reports section shows it: at the top, as tall as it needs.
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(new ExpiryCard(*state));
        column->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(page);
        window->layout()->addWidget(scroll);
        for (const Look& look : kLooks) {
            applyLook(look);
            // Comes after the look is applied, so that whatever listens to the state is told once
            // the new look is in place, before the picture is taken.
            state->notify();
            shoot(*window, QStringLiteral("expiry-card-") + QString::fromLatin1(look.name));
            openStockCount(window.get(), *state, *plain);
            shoot(*window, QStringLiteral("count-single-") + QString::fromLatin1(look.name));
            // Closed without saving, so the next panel and the next look start from the same stock
            // and no panel covers the card in its picture.
            panel()->dismiss();
            openStockCount(window.get(), *state, *batched);
            shoot(*window, QStringLiteral("count-batches-") + QString::fromLatin1(look.name));
            panel()->dismiss();
        }
        // Looks at the direction left by the last pass of the loop, so it holds only while the
        // last entry of kLooks is a right-to-left one.
        QCOMPARE(window->layoutDirection(), Qt::RightToLeft);
    }
};

// Supplies main with the application object that widgets need. The include after it brings in the
// code moc generates for a Q_OBJECT class declared in a .cpp file, and has to follow the class.
QTEST_MAIN(StockScreensTest)
#include "stock_screens_test.moc"
