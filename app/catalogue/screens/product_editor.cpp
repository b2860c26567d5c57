/*
 * Builds the panel that adds or edits a product and carries out its save and delete.
 * openProductEditor gives openPanel two callbacks that share a guarded pointer to the form: one
 * creates the ProductEditorForm, the other the buttons. On save, input() gathers the field texts,
 * buildEditedProduct turns them into a Product or throws an AppError, and runSave is given the
 * write and a callback that closes the panel with true. The batches of a stored product are not
 * edited in fields: they appear as rows made from the current record.
 */
#include "catalogue/screens/product_editor.h"

#include "frame/screens/run_save.h"
#include "frame/screens/form_controls.h"
#include "catalogue/product_form.h"
#include "catalogue/product_text.h"
#include "catalogue/stock_rules.h"
#include "catalogue/product_store.h"
#include "catalogue/screens/expiry_date_picker.h"
#include "catalogue/screens/text_field.h"
#include "catalogue/screens/write_off.h"
#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/screens/money_field.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <optional>

namespace calvera {

namespace {

constexpr int kEditorWidth = 640;

QLabel* smallLabel(const QString& text) {
    QLabel* label = plainLabel(text);
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    setMuted(label);
    label->setWordWrap(true);
    return label;
}

// A switch with its title and, when given, a line below.
QCheckBox* addSwitch(QVBoxLayout* column, const QString& title, const QString& line, bool on, const QString& name) {
    auto* box = new QCheckBox(title);
    box->setObjectName(name);
    box->setChecked(on);
    column->addWidget(box);
    if (!line.isEmpty()) column->addWidget(smallLabel(line));
    return box;
}

// The form of one open editor: its fields, the working product of a new one, and the stock
// section, which is rebuilt after a write-off.
class ProductEditorForm : public QWidget {
public:
    ProductEditorForm(AppState& state, std::shared_ptr<const Product> stored);

    ProductFormInput input() const;
    bool isNew() const { return !stored_; }
    const Product& working() const { return working_; }
    const QString& id() const { return working_.id; }
    // The stored product as it is now (it may have been written off or replaced meanwhile).
    std::shared_ptr<const Product> storedNow() const;
    void rebuildStock();
    // A new product is in the catalogue once its first save is accepted, even when the write
    // failed: what its opening move recorded (stock, batch, expiry, tracking) is no longer edited.
    // Saving again stores the rest of the form; its write carries the move's document, which the
    // failed write left due.
    void openingRecorded();

private:
    void buildNewStock(QVBoxLayout* column);
    void buildStoredStock();
    void chooseExpiry();
    void trackStockSwitched();

    AppState& state_;
    // Null for a new product and never set later, so isNew() stays true for the life of the form,
    // even after a first save has put the product in the catalogue.
    std::shared_ptr<const Product> stored_;
    // A copy of the stored product, or what newEditorProduct gave. It is not replaced while the
    // form lives, so a repeated save of a new product starts from the same record and the same id.
    Product working_;
    Currency currency_;
    // Taken once when the form opens, so the date picker, the batch rows and the test for expired
    // stock agree on the day even if the panel stays open past midnight.
    LocalTime today_;
    // Set only by chooseExpiry, whose button exists only for a new product; it stays empty when a
    // stored one is edited.
    std::optional<LocalTime> expiry_;

    TextField *name_, *generic_, *strength_, *form_, *packSize_, *barcode_, *sku_, *category_, *taxRate_;
    TextField* lowStock_ = nullptr;
    // These two and expiryButton_ are created only for a new product, storedStock_ only for a
    // stored one. Code that serves both cases must test them for null.
    TextField *opening_ = nullptr, *batchNumber_ = nullptr;
    QPushButton* expiryButton_ = nullptr;
    MoneyField *price_, *cost_, *loose_;
    QCheckBox *rxOnly_, *trackStock_;
    QWidget* stockSection_ = nullptr;
    QVBoxLayout* storedStock_ = nullptr;  // the existing product's stock rows
    bool openingRecorded_ = false;
};

// working_ is initialised from stored_, not from the parameter, which has been moved from by then.
// Members are initialised in the order of their declaration, so stored_ must stay declared before
// working_.
ProductEditorForm::ProductEditorForm(AppState& state, std::shared_ptr<const Product> stored)
    : state_(state), stored_(std::move(stored)), working_(stored_ ? stored_->copy() : newEditorProduct()),
      currency_(state.data().settings.currency), today_(state.now()) {
    setObjectName(QStringLiteral("productEditorForm"));
    const Settings& settings = state.data().settings;
    // A new product fills the fields from a default ProductFormInput rather than from working_, so
    // the starting position of both switches comes from that struct's defaults.
    const ProductFormInput in = stored_ ? formInputOf(working_, currency_) : ProductFormInput{};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    name_ = new TextField(translate(QStringLiteral("Brand or product name *")), in.name, QStringLiteral("productName"));
    generic_ = new TextField(translate(QStringLiteral("Generic name")), in.generic, QStringLiteral("productGeneric"),
                             translate(QStringLiteral("Active ingredient, e.g. Paracetamol")));
    column->addWidget(fieldRow(name_, generic_));

    strength_ = new TextField(translate(QStringLiteral("Strength")), in.strength, QStringLiteral("productStrength"), {},
                              QStringLiteral("500 mg"));
    form_ = new TextField(translate(QStringLiteral("Form")), in.form, QStringLiteral("productForm"), {},
                          translate(QStringLiteral("Tablet")));
    QStringList forms;
    for (const QString& f : dosageForms()) forms << translate(f);
    form_->setSuggestions(forms);
    column->addWidget(fieldRow(strength_, form_));

    price_ = new MoneyField(currency_, translate(QStringLiteral("Price per pack *")));
    price_->setObjectName(QStringLiteral("productPrice"));
    price_->setText(in.price);
    cost_ = new MoneyField(currency_, translate(QStringLiteral("Cost per pack")));
    cost_->setObjectName(QStringLiteral("productCost"));
    cost_->setText(in.cost);
    column->addWidget(fieldRow(price_, cost_));

    packSize_ = new TextField(translate(QStringLiteral("Units per pack")), in.packSize, QStringLiteral("productPackSize"),
                              translate(QStringLiteral("Tablets in a strip, ml in a bottle...")));
    packSize_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    loose_ = new MoneyField(currency_, translate(QStringLiteral("Price per unit (loose)")), false,
                            translate(QStringLiteral("Empty = sold in whole packs only")));
    loose_->setObjectName(QStringLiteral("productLoosePrice"));
    loose_->setText(in.loosePrice);
    column->addWidget(fieldRow(packSize_, loose_));

    rxOnly_ = addSwitch(column, translate(QStringLiteral("Prescription only")),
                        translate(QStringLiteral("Ask for prescription details when sold")), in.rxOnly,
                        QStringLiteral("productRxOnly"));

    barcode_ = new TextField(translate(QStringLiteral("Barcode")), in.barcode, QStringLiteral("productBarcode"));
    barcode_->lineEdit()->addAction(glyphIcon(QStringLiteral("barcode"), currentTheme().outline), QLineEdit::LeadingPosition);
    sku_ = new TextField(translate(QStringLiteral("SKU / code")), in.sku, QStringLiteral("productSku"));
    column->addWidget(fieldRow(barcode_, sku_));

    category_ = new TextField(translate(QStringLiteral("Category")), in.category, QStringLiteral("productCategory"));
    category_->setSuggestions(state.categoryOptions());
    taxRate_ = new TextField(translate(QStringLiteral("Tax rate %")), in.taxRate, QStringLiteral("productTaxRate"),
                             translate(QStringLiteral("Leave empty to use the store rate ({n}%)"),
                                       {{QStringLiteral("n"), formatQty(settings.defaultTaxRate)}}));
    taxRate_->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(fieldRow(category_, taxRate_));

    trackStock_ = addSwitch(column, translate(QStringLiteral("Track stock")), {}, in.trackStock,
                            QStringLiteral("productTrackStock"));
    connect(trackStock_, &QCheckBox::toggled, this, [this] { trackStockSwitched(); });

    stockSection_ = new QWidget;
    stockSection_->setObjectName(QStringLiteral("stockSection"));
    auto* stockColumn = new QVBoxLayout(stockSection_);
    stockColumn->setContentsMargins(0, 0, 0, 0);
    stockColumn->setSpacing(14);
    // Created before the branch below because both cases place it: a stored product in a row of
    // its own, a new one beside the opening stock in buildNewStock.
    lowStock_ = new TextField(translate(QStringLiteral("Low stock alert at")), in.lowStockAt, QStringLiteral("productLowStock"),
                              translate(QStringLiteral("Empty = store default ({n})"),
                                        {{QStringLiteral("n"), formatQty(settings.lowStockDefault)}}));
    lowStock_->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (stored_) {
        stockColumn->addWidget(fieldRow(lowStock_, new QWidget));
        storedStock_ = new QVBoxLayout;
        storedStock_->setSpacing(4);
        stockColumn->addLayout(storedStock_);
        buildStoredStock();
    } else {
        buildNewStock(stockColumn);
    }
    column->addWidget(stockSection_);
    column->addStretch(1);
    // The toggled signal was connected after addSwitch had set the box, so the starting state
    // caused no call. Without this one, a product that does not track stock would open with its
    // stock section showing.
    trackStockSwitched();
    if (!stored_) focusWhenShown(name_->lineEdit());
}

// Needs lowStock_ to exist, since it shares a row with the opening stock. The fields start empty,
// as there is no earlier stock to show.
void ProductEditorForm::buildNewStock(QVBoxLayout* column) {
    opening_ = new TextField(translate(QStringLiteral("Opening stock (packs)")), {}, QStringLiteral("productOpening"));
    opening_->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(fieldRow(opening_, lowStock_));
    batchNumber_ = new TextField(translate(QStringLiteral("Batch number")), {}, QStringLiteral("productBatchNumber"));
    auto* expiryBox = new QWidget;
    auto* expiryColumn = new QVBoxLayout(expiryBox);
    expiryColumn->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare height, which pushes the button to the bottom of its box next to
    // the batch number field.
    expiryColumn->addStretch(1);
    expiryButton_ = makeIconTextButton(ButtonVariant::Outlined, QStringLiteral("calendar_month"),
                                       translate(QStringLiteral("Expiry date")));
    expiryButton_->setObjectName(QStringLiteral("productExpiry"));
    expiryButton_->setMinimumHeight(48);
    connect(expiryButton_, &QPushButton::clicked, this, [this] { chooseExpiry(); });
    expiryColumn->addWidget(expiryButton_);
    column->addWidget(fieldRow(batchNumber_, expiryBox));
}

// pickExpiryDate runs the picker and waits, and the form can be destroyed during that time, so the
// guard is tested before a member is touched. Dismissing the picker keeps the earlier date and
// button text; a second choice replaces them.
void ProductEditorForm::chooseExpiry() {
    QPointer<ProductEditorForm> self(this);
    const std::optional<LocalTime> chosen = pickExpiryDate(this, expiry_, today_);
    if (!self || !chosen) return;
    expiry_ = chosen;
    expiryButton_->setText(translate(QStringLiteral("Exp {date}"), {{QStringLiteral("date"), formatDate(*expiry_)}}));
}

// Hiding the section does not clear it: input() still reads the hidden fields and hands their
// texts on together with trackStock.
void ProductEditorForm::trackStockSwitched() { stockSection_->setVisible(trackStock_->isChecked()); }

// Looks the product up by id because a change puts a new record in the catalogue and leaves the
// one held here as it was. When the id is gone, the record the editor opened with is returned, so
// the result is null only for a new product. A caller that must know whether the product still
// exists has to ask the catalogue itself.
std::shared_ptr<const Product> ProductEditorForm::storedNow() const {
    if (!stored_) return nullptr;
    if (const std::shared_ptr<const Product>* now = state_.data().products.find(stored_->id)) return *now;
    return stored_;
}

// Can be called after every save, but acts once. The disabled fields keep their content, so
// input() goes on returning the opening stock, batch number and expiry as they were entered.
void ProductEditorForm::openingRecorded() {
    if (openingRecorded_) return;
    openingRecorded_ = true;
    for (QWidget* w : std::initializer_list<QWidget*>{opening_, batchNumber_, expiryButton_, trackStock_})
        if (w) w->setEnabled(false);
}

// Does nothing for a new product, which has no such rows. Only the rows are replaced, so edits
// typed into the other fields and not yet saved survive a write-off.
void ProductEditorForm::rebuildStock() {
    if (!storedStock_) return;
    clearLayout(storedStock_);
    buildStoredStock();
}

// One line for a batch: icon, number above expiry, quantity. The icon's tone and the word
// "Expired" are both worked out from the same today, so the caller should pass one day for all
// rows.
QWidget* batchRow(const Batch& batch, const LocalTime& today, int warnDays) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("batchRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    QLabel* icon = iconLabel(QStringLiteral("inventory_2"), 22);
    icon->setObjectName(QStringLiteral("batchIcon"));
    // expiryTone takes the optional date as it is, so a batch without an expiry may come here as
    // well. With the tone none the status property is left unset and the icon keeps its ordinary
    // look.
    switch (expiryTone(batch.expiry, today, warnDays)) {
    case ExpiryTone::bad: icon->setProperty("status", QStringLiteral("bad")); break;
    case ExpiryTone::warn: icon->setProperty("status", QStringLiteral("warn")); break;
    case ExpiryTone::none: break;
    }
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = plainLabel(batch.number.isEmpty()
                                   ? translate(QStringLiteral("No batch number"))
                                   : translate(QStringLiteral("Batch {number}"), {{QStringLiteral("number"), batch.number}}));
    title->setObjectName(QStringLiteral("batchTitle"));
    QString subtitle;
    if (!batch.expiry)
        subtitle = translate(QStringLiteral("No expiry date"));
    else
        subtitle = translate(batch.isExpiredOn(today) ? QStringLiteral("Expired {date}") : QStringLiteral("Expires {date}"),
                             {{QStringLiteral("date"), formatDate(*batch.expiry)}});
    QLabel* sub = smallLabel(subtitle);
    sub->setObjectName(QStringLiteral("batchSubtitle"));
    texts->addWidget(title);
    texts->addWidget(sub);
    layout->addLayout(texts, 1);
    QLabel* qty = plainLabel(formatQty(batch.qty));
    qty->setObjectName(QStringLiteral("batchQty"));
    QFont f = qty->font();
    f.setBold(true);
    qty->setFont(f);
    layout->addWidget(qty, 0, Qt::AlignVCenter);
    return row;
}

// Builds from storedNow() rather than working_, which still holds the batches from when the panel
// opened; after a write-off that copy would bring the removed stock back on screen. It must run
// only for a stored product, because the result is dereferenced without a check.
void ProductEditorForm::buildStoredStock() {
    const std::shared_ptr<const Product> product = storedNow();
    auto* title = new SectionTitle(translate(QStringLiteral("Stock: {n}"), {{QStringLiteral("n"), stockText(*product)}}));
    title->setObjectName(QStringLiteral("stockTitle"));
    storedStock_->addWidget(title);
    if (product->batches.empty()) {
        QLabel* none = smallLabel(
            translate(QStringLiteral("No batches yet. Receive stock with a batch number and expiry date to track them.")));
        none->setObjectName(QStringLiteral("noBatches"));
        storedStock_->addWidget(none);
    }
    const int warnDays = state_.data().settings.expiryWarnDays;
    for (const Batch& b : product->batches) storedStock_->addWidget(batchRow(b, today_, warnDays));
    // Tested again on each rebuild, so the button goes away once a write-off has left no expired
    // quantity.
    if (product->expiredQty(today_) > 0) {
        QPushButton* writeOff = makeButton(ButtonVariant::Text, translate(QStringLiteral("Write off expired stock")));
        writeOff->setObjectName(QStringLiteral("writeOffExpired"));
        writeOff->setProperty("tone", QStringLiteral("bad"));
        connect(writeOff, &QPushButton::clicked, this, [this] {
            QPointer<ProductEditorForm> self(this);
            // The product is fetched at the click, not captured when the rows were built, so the
            // write-off works on the stock of that moment. The form may be closed before the
            // answer comes, hence the guarded pointer.
            confirmWriteOff(this, state_, *storedNow(), [self](bool) {
                if (self) self->rebuildStock();
            });
        });
        auto* line = new QHBoxLayout;
        line->addWidget(writeOff);
        line->addStretch(1);
        storedStock_->addLayout(line);
    }
}

// Collects the texts as typed, without parsing or checking; that is left to buildEditedProduct.
// For a stored product openingStock, batchNumber and expiry keep their empty defaults, as the form
// has no fields for them.
ProductFormInput ProductEditorForm::input() const {
    ProductFormInput in;
    in.name = name_->text();
    in.generic = generic_->text();
    in.strength = strength_->text();
    in.form = form_->text();
    in.sku = sku_->text();
    in.barcode = barcode_->text();
    in.category = category_->text();
    in.packSize = packSize_->text();
    in.price = price_->text();
    in.cost = cost_->text();
    in.loosePrice = loose_->text();
    in.taxRate = taxRate_->text();
    in.lowStockAt = lowStock_->text();
    if (opening_) in.openingStock = opening_->text();
    if (batchNumber_) in.batchNumber = batchNumber_->text();
    in.expiry = expiry_;
    in.rxOnly = rxOnly_->isChecked();
    in.trackStock = trackStock_->isChecked();
    return in;
}

// Runs in three steps: build the product from the form, make sure a stored one is still in the
// catalogue, then write. A stop in either of the first two leaves the panel open with everything
// typed still in place.
void onSaveProductEditor(ProductEditorForm* form, AppState& state, QWidget* panel, QPushButton* save) {
    // A new product is built from its working product; a stored one from a copy taken now, so a
    // write-off made while the panel was open stays in effect.
    const Product base = form->isNew() ? form->working() : form->storedNow()->copy();
    Product product;
    // The AppError holds an untranslated message and its arguments, so both go through translate
    // before they are shown. Returning here means that input which is refused does not reach
    // saveProduct.
    try {
        product = buildEditedProduct(form->input(), base, form->isNew(), state.data().settings.currency);
    } catch (const AppError& e) {
        showSnack(panel, translate(e.message(), e.args()), true);
        return;
    }
    // base gives no sign of a deletion, because storedNow() falls back to the record from the
    // opening of the panel. A new product is exempt: it is not in the catalogue before its first
    // save.
    if (!form->isNew() && !state.data().products.contains(form->id())) {
        // Deleted while the panel was open (its write may have failed): saving must not store it
        // again as a new product with an opening move.
        showSnack(panel, translate(QStringLiteral("This product is no longer in the catalogue.")), true);
        return;
    }
    QPointer<QWidget> panelGuard(panel);
    QPointer<ProductEditorForm> formGuard(form);
    // The lambdas hold copies of the product and the guards because the write can end after this
    // function has returned. state is held by reference and must outlive the write.
    runSave(
        panel, save,
        [&state, product, formGuard] {
            QFuture<void> written = saveProduct(state, product);
            // Checked right after the call, without waiting for the future. If saveProduct throws,
            // this line is not reached and the opening fields stay editable; if only the write
            // fails later, they are already locked, as the product is in the catalogue by then.
            if (formGuard && formGuard->isNew() && state.data().products.contains(product.id)) formGuard->openingRecorded();
            return written;
        },
        [panelGuard] {
            if (panelGuard) closePanel(panelGuard, true);
        });
}

// Asks first, then passes a copy of the product to deleteOrHideProduct, which settles whether it
// is removed or hidden. The panel closes with true in both cases, the same result as after a save.
void onDeleteProduct(ProductEditorForm* form, AppState& state, QWidget* panel, QPushButton* button) {
    // Holding the shared pointer keeps this record alive while the question is open, even if the
    // catalogue replaces it meanwhile.
    const std::shared_ptr<const Product> stored = form->storedNow();
    QPointer<QWidget> panelGuard(panel);
    const bool yes = confirm(panel, translate(QStringLiteral("Delete {name}?"), {{QStringLiteral("name"), stored->name}}),
                             translate(QStringLiteral("Products that were sold are hidden instead of deleted, so old "
                                                      "receipts stay complete.")),
                             translate(QStringLiteral("Delete")), true);
    // The panel can be closed while confirm waits for its answer; panel and button must not be
    // used after that.
    if (!yes || !panelGuard) return;
    const Product target = *stored;
    runSave(panel, button, [&state, target] { return deleteOrHideProduct(state, target); },
            [panelGuard] {
                if (panelGuard) closePanel(panelGuard, true);
            });
}

}  // namespace

// A null product means a new one. The holder is shared because the button handlers run long after
// this function has returned; the content callback fills it, and it turns null by itself when the
// form is destroyed, after which a click does nothing.
Panel* openProductEditor(QWidget* place, AppState& state, std::shared_ptr<const Product> product) {
    auto form = std::make_shared<QPointer<ProductEditorForm>>();
    const bool existing = product != nullptr;
    auto content = [form, &state, product](QWidget*) -> QWidget* {
        auto* f = new ProductEditorForm(state, product);
        *form = f;
        return f;
    };
    // The handlers look into the holder only when clicked, so the buttons may be created before or
    // after the form.
    auto actions = [form, &state, existing](QWidget* panel) -> QList<QWidget*> {
        QList<QWidget*> buttons;
        // A new product gets no Delete button, even after a first save whose write failed, because
        // existing is settled when the panel opens.
        if (existing) {
            QPushButton* del = makeIconTextButton(ButtonVariant::Text, QStringLiteral("delete"), translate(QStringLiteral("Delete")));
            del->setObjectName(QStringLiteral("deleteProduct"));
            QObject::connect(del, &QPushButton::clicked, panel, [form, &state, panel, del] {
                if (*form) onDeleteProduct(*form, state, panel, del);
            });
            buttons << del;
        }
        QPushButton* save = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Save")));
        save->setObjectName(QStringLiteral("saveProduct"));
        QObject::connect(save, &QPushButton::clicked, panel, [form, &state, panel, save] {
            if (*form) onSaveProductEditor(*form, state, panel, save);
        });
        buttons << save;
        return buttons;
    };
    const QString title = translate(existing ? QStringLiteral("Edit medicine") : QStringLiteral("New medicine"));
    return openPanel(place, title, content, actions, kEditorWidth);
}

// Waits until the panel closes and drops its result, so a caller cannot tell from this call
// whether anything was saved or deleted.
void showProductEditor(QWidget* place, AppState& state, std::shared_ptr<const Product> product) {
    execPanel(openProductEditor(place, state, std::move(product)));
}

}  // namespace calvera
