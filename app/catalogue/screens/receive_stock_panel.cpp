/*
 * Shows a form for a delivery of goods and turns it into one stock receipt. The typed texts live
 * in lines_, and the cards are only a view of them: an edit is written back by the line's key, and
 * adding or removing a line builds the cards anew. The texts are parsed when needed, by readLines
 * for the running total and again by receive when the button is pressed. receive refuses by
 * throwing an AppError, and addToStock runs it through PanelSave. The chosen supplier is kept as
 * an id and decides whether a part payment can be entered.
 */
#include "catalogue/screens/receive_stock_panel.h"

#include "accounts/screens/supplier_editor.h"
#include "catalogue/product_text.h"
#include "catalogue/screens/expiry_date_picker.h"
#include "catalogue/screens/text_field.h"
#include "catalogue/stock_receipt.h"
#include "catalogue/stock_rules.h"
#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/screens/form_controls.h"
#include "frame/screens/money_field.h"
#include "frame/screens/panel.h"
#include "frame/screens/run_save.h"
#include "frame/screens/snack.h"
#include "frame/translations.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <vector>

namespace calvera {

namespace {

constexpr int kReceiveWidth = 700;
constexpr int kHitLimit = 6;

// Quantity and cost stay as the text typed, so that a half-typed or wrong entry survives a rebuild
// of the cards and can still be corrected.
struct LineDraft {
    // The line's own number within the form: its card's fields and buttons name the line by it, so
    // that they keep to their line when another one is removed.
    int key = 0;
    // The product as it was when the line was added; the share keeps it alive even if the
    // catalogue lets go of it.
    std::shared_ptr<const Product> product;
    QString qtyText;
    QString costText;
    QString batchNumber;
    std::optional<LocalTime> expiry;
};

// A style sheet rule on the "error" property is not applied again by Qt when the property changes,
// so unpolish and polish force it. A field without the property reads as false, and an unchanged
// state returns early, which spares a restyle at every key press.
void markInvalid(QWidget* field, bool invalid) {
    if (field->property("error").toBool() == invalid) return;
    field->setProperty("error", invalid);
    field->style()->unpolish(field);
    field->style()->polish(field);
}

// The panel's content: its own editing state and the widgets that show it.
class ReceiveStockForm : public QWidget {
public:
    ReceiveStockForm(AppState& state, Panel* panel);

    void addLine(const std::shared_ptr<const Product>& product);
    void addToStock(QPushButton* button);
    // Checks the lines and receives them (throws AppError to refuse); gives the receipt's writes.
    QFuture<void> receive();
    QLineEdit* search() const { return search_->lineEdit(); }

private:
    QWidget* buildSupplierRow();
    void fillSuppliers();
    void newSupplier();
    void searchChanged();
    void searchSubmitted();
    void rebuildLines();
    QWidget* lineCard(size_t index);
    LineDraft* lineOf(int key);
    void refreshTotals();
    std::optional<std::vector<ReceiveLine>> readLines();

    AppState& state_;
    QPointer<Panel> panel_;
    Currency currency_;
    std::vector<LineDraft> lines_;
    int nextKey_ = 0;
    // Empty for no supplier. The id is looked up again at each use instead of keeping a pointer,
    // so a supplier that is gone counts as none.
    QString supplierId_;
    // The receipt is received once: when its write fails, the form stays as it was recorded and a
    // retry writes what is due.
    PanelSave saving_;

    QComboBox* supplier_;
    TextField* reference_;
    IconLineEdit* search_;
    QListWidget* hits_;
    QVBoxLayout* cards_;
    QLabel* total_;
    MoneyField* paid_;
    QLabel* paidNote_;
};

ReceiveStockForm::ReceiveStockForm(AppState& state, Panel* panel)
    : state_(state), panel_(panel), currency_(state.data().settings.currency), saving_(state, this) {
    setObjectName(QStringLiteral("receiveStockForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildSupplierRow());
    reference_ = new TextField(translate(QStringLiteral("Invoice or delivery number")), {}, QStringLiteral("receiveReference"));
    column->addWidget(reference_);

    search_ = new IconLineEdit(QStringLiteral("barcode_scanner"));
    search_->setObjectName(QStringLiteral("receiveSearchField"));
    search_->lineEdit()->setObjectName(QStringLiteral("receiveSearch"));
    search_->lineEdit()->setPlaceholderText(translate(QStringLiteral("Scan or search a product to add")));
    connect(search_->lineEdit(), &QLineEdit::textChanged, this, [this] { searchChanged(); });
    connect(search_->lineEdit(), &QLineEdit::returnPressed, this, [this] { searchSubmitted(); });
    column->addWidget(search_);
    focusWhenShown(search_->lineEdit());

    hits_ = new QListWidget;
    hits_->setObjectName(QStringLiteral("receiveHits"));
    hits_->setWordWrap(true);
    hits_->setVisible(false);
    connect(hits_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The id is copied out first: addLine clears the search, which empties hits_ and deletes
        // this item.
        const QString id = item->data(Qt::UserRole).toString();
        if (const std::shared_ptr<const Product>* p = state_.data().products.find(id)) addLine(*p);
    });
    column->addWidget(hits_);

    cards_ = new QVBoxLayout;
    cards_->setSpacing(10);
    column->addLayout(cards_);

    total_ = plainLabel({});
    total_->setObjectName(QStringLiteral("receiveTotal"));
    QFont bold = total_->font();
    bold.setBold(true);
    total_->setFont(bold);
    column->addWidget(total_);

    paid_ = new MoneyField(currency_, translate(QStringLiteral("Paid now")));
    paid_->setObjectName(QStringLiteral("receivePaid"));
    // receive marks this field when its amount cannot be read; the next edit takes the mark off.
    connect(paid_, &MoneyField::textChanged, this, [this] { markInvalid(paid_->lineEdit(), false); });
    column->addWidget(paid_);
    paidNote_ = plainLabel({});
    paidNote_->setObjectName(QStringLiteral("receivePaidNote"));
    paidNote_->setWordWrap(true);
    setMuted(paidNote_);
    column->addWidget(paidNote_);
    column->addStretch(1);
    // Needs total_, paid_ and paidNote_, so it comes after they are made; for the same reason
    // buildSupplierRow fills the box without calling it.
    refreshTotals();
}

QWidget* ReceiveStockForm::buildSupplierRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* box = new QWidget;
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    boxColumn->setSpacing(4);
    QLabel* label = plainLabel(translate(QStringLiteral("Supplier")));
    boxColumn->addWidget(label);
    supplier_ = new QComboBox;
    supplier_->setObjectName(QStringLiteral("receiveSupplier"));
    supplier_->setMinimumHeight(44);
    label->setBuddy(supplier_);
    boxColumn->addWidget(supplier_);
    fillSuppliers();
    // activated comes only from the user's choice, so setting the index in fillSuppliers does not
    // run this. Row 0 is "No supplier" and carries no id.
    connect(supplier_, &QComboBox::activated, this, [this](int index) {
        supplierId_ = index <= 0 ? QString() : supplier_->itemData(index).toString();
        refreshTotals();
    });
    layout->addWidget(box, 1);
    QPushButton* add = makeIconButton(QStringLiteral("add_business"), translate(QStringLiteral("New supplier")));
    add->setObjectName(QStringLiteral("receiveNewSupplier"));
    connect(add, &QPushButton::clicked, this, [this] { newSupplier(); });
    layout->addWidget(add, 0, Qt::AlignBottom);
    return row;
}

void ReceiveStockForm::fillSuppliers() {
    supplier_->clear();
    supplier_->addItem(translate(QStringLiteral("No supplier")));
    int selected = -1;
    for (const auto& [id, s] : state_.data().suppliers) {
        supplier_->addItem(s.name, id);
        if (id == supplierId_) selected = supplier_->count() - 1;
    }
    supplier_->setCurrentIndex(selected);
}

void ReceiveStockForm::newSupplier() {
    QPointer<ReceiveStockForm> self(this);
    const std::optional<Supplier> saved = editSupplier(this, state_);
    // The form may be closed and deleted while the editor is open, so self is tested before any
    // member is touched.
    if (!self || !saved) return;
    // Set before fillSuppliers, which finds the row to select by this id.
    supplierId_ = saved->id;
    fillSuppliers();
    refreshTotals();
}

// Also runs when addLine clears the search, which is how the hits disappear once a product was
// added.
void ReceiveStockForm::searchChanged() {
    hits_->clear();
    const QString text = trimText(search_->lineEdit()->text());
    if (text.isEmpty()) {
        hits_->setVisible(false);
        return;
    }
    for (const std::shared_ptr<const Product>& p : state_.searchProducts(text, kHitLimit)) {
        QStringList sub;
        const QString description = productDescription(*p);
        if (!description.isEmpty()) sub << description;
        sub << translate(QStringLiteral("Cost {n} · stock {n2}"),
                         {{QStringLiteral("n"), moneyText(p->cost, currency_)}, {QStringLiteral("n2"), stockText(*p)}});
        auto* item = new QListWidgetItem(p->name + u'\n' + sub.join(QStringLiteral(" · ")), hits_);
        item->setData(Qt::UserRole, p->id);
    }
    hits_->setVisible(hits_->count() > 0);
    // Each row is reckoned at the height of the first: 3 hits of 40 give 3 * 40 + 8 = 128.
    hits_->setFixedHeight(hits_->count() > 0 ? hits_->sizeHintForRow(0) * hits_->count() + 8 : 0);
}

// A code match is tried first, so a scanned barcode followed by Enter adds its product whatever
// the hits show. Otherwise Enter takes a hit only when it is the single one; with several, nothing
// is added and the user has to click.
void ReceiveStockForm::searchSubmitted() {
    const QString text = search_->lineEdit()->text();
    if (std::shared_ptr<const Product> p = state_.findProductByCode(text)) {
        addLine(p);
        return;
    }
    if (hits_->count() == 1) {
        const QString id = hits_->item(0)->data(Qt::UserRole).toString();
        if (const std::shared_ptr<const Product>* p = state_.data().products.find(id)) addLine(*p);
    }
}

// Starts with one pack at the product's cost. A product may be added twice and then has two lines,
// each with its own batch and expiry date.
void ReceiveStockForm::addLine(const std::shared_ptr<const Product>& product) {
    lines_.push_back(LineDraft{nextKey_++, product, formatQty(1), formatMoneyPlain(product->cost, currency_), {}, std::nullopt});
    search_->lineEdit()->clear();
    rebuildLines();
}

// Nothing is read back from the old cards, because their edits have already gone into lines_. A
// field added to the card needs such a handler too, or its text is lost at the next rebuild.
void ReceiveStockForm::rebuildLines() {
    clearLayout(cards_);
    for (size_t i = 0; i < lines_.size(); ++i) cards_->addWidget(lineCard(i));
    refreshTotals();
}

// Null when the line has been removed. The pointer is good only until lines_ next changes, so
// handlers ask again each time instead of keeping it.
LineDraft* ReceiveStockForm::lineOf(int key) {
    for (LineDraft& line : lines_)
        if (line.key == key) return &line;
    return nullptr;
}

QWidget* ReceiveStockForm::lineCard(size_t index) {
    LineDraft& line = lines_[index];
    // Handlers capture the key, not line or index: as lines come and go the vector moves its
    // elements, which would leave the reference dangling and the index on another line.
    const int key = line.key;
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("receiveLine"));
    card->setProperty("role", QStringLiteral("card"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 8, 8, 12);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    QLabel* name = plainLabel(line.product->name);
    name->setObjectName(QStringLiteral("receiveLineName"));
    QFont f = name->font();
    f.setWeight(QFont::DemiBold);
    name->setFont(f);
    head->addWidget(name, 1);
    QPushButton* remove = makeIconButton(QStringLiteral("close"), translate(QStringLiteral("Remove")));
    remove->setObjectName(QStringLiteral("receiveLineRemove"));
    connect(remove, &QPushButton::clicked, this, [this, key] {
        std::erase_if(lines_, [key](const LineDraft& d) { return d.key == key; });
        rebuildLines();
    });
    head->addWidget(remove);
    column->addLayout(head);

    auto* fields = new QHBoxLayout;
    fields->setSpacing(8);
    auto* packs = new TextField(translate(QStringLiteral("Packs")), line.qtyText, QStringLiteral("receivePacks"));
    packs->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(packs->lineEdit(), &QLineEdit::textChanged, this, [this, key, edit = packs->lineEdit()](const QString& t) {
        if (LineDraft* d = lineOf(key)) d->qtyText = t;
        markInvalid(edit, !parseQuantity(t));
        refreshTotals();
    });
    auto* cost = new MoneyField(currency_, translate(QStringLiteral("Cost per pack")));
    cost->setObjectName(QStringLiteral("receiveCost"));
    // Set before the handler is connected, so that building a card neither marks the field nor
    // refreshes the totals; rebuildLines refreshes them once for all cards.
    cost->setText(line.costText);
    connect(cost, &MoneyField::textChanged, this, [this, key, cost](const QString& t) {
        if (LineDraft* d = lineOf(key)) d->costText = t;
        markInvalid(cost->lineEdit(), !parseMoney(t, currency_));
        refreshTotals();
    });
    auto* batch = new TextField(translate(QStringLiteral("Batch number")), line.batchNumber, QStringLiteral("receiveBatch"));
    connect(batch->lineEdit(), &QLineEdit::textChanged, this, [this, key](const QString& t) {
        if (LineDraft* d = lineOf(key)) d->batchNumber = t;
    });
    auto* expiryBox = new QWidget;
    auto* expiryColumn = new QVBoxLayout(expiryBox);
    expiryColumn->setContentsMargins(0, 0, 0, 0);
    expiryColumn->addStretch(1);
    QPushButton* expiry = makeIconTextButton(ButtonVariant::Outlined, QStringLiteral("calendar_month"),
                                             line.expiry ? formatDate(*line.expiry) : translate(QStringLiteral("Expiry date")));
    expiry->setObjectName(QStringLiteral("receiveExpiry"));
    expiry->setMinimumHeight(48);
    connect(expiry, &QPushButton::clicked, this, [this, key, expiry] {
        QPointer<QPushButton> guard(expiry);
        const LineDraft* before = lineOf(key);
        if (!before) return;
        const std::optional<LocalTime> chosen = pickExpiryDate(this, before->expiry, state_.now());
        // The lines may have changed while the date was being chosen: the date goes to this line.
        LineDraft* d = lineOf(key);
        if (!chosen || !d) return;
        // Stored in the draft before the button is touched, so the rebuild below shows the new
        // date as well.
        d->expiry = chosen;
        if (guard && guard->isVisible()) guard->setText(formatDate(*chosen));
        else rebuildLines();  // this card was rebuilt meanwhile
    });
    expiryColumn->addWidget(expiry);
    fields->addWidget(packs, 1);
    fields->addWidget(cost, 1);
    fields->addWidget(batch, 1);
    fields->addWidget(expiryBox, 1);
    column->addLayout(fields);
    return card;
}

// All or nothing: one unreadable quantity or cost gives nullopt for the whole list, so no total is
// shown for a part of it. No lines at all give an empty vector, not nullopt.
std::optional<std::vector<ReceiveLine>> ReceiveStockForm::readLines() {
    std::vector<ReceiveLine> out;
    for (const LineDraft& d : lines_) {
        const std::optional<double> qty = parseQuantity(d.qtyText);
        const std::optional<Money> cost = parseMoney(d.costText, currency_);
        if (!qty || !cost) return std::nullopt;
        out.push_back(ReceiveLine{d.product, *qty, *cost, trimText(d.batchNumber), d.expiry});
    }
    return out;
}

void ReceiveStockForm::refreshTotals() {
    const std::optional<std::vector<ReceiveLine>> lines = readLines();
    const std::optional<Money> total = lines ? receiveTotal(*lines) : std::nullopt;
    total_->setText(translate(QStringLiteral("Total cost: {n}"),
                              {{QStringLiteral("n"), total ? moneyText(*total, currency_) : QStringLiteral("-")}}));
    const Supplier* s = supplierId_.isEmpty() ? nullptr : state_.data().suppliers.find(supplierId_);
    // Without a supplier there is nobody to owe, so no part payment can be entered. Hiding the
    // field does not clear it: a typed amount comes back with the next supplier, and receive does
    // not read it meanwhile.
    paid_->setVisible(s != nullptr);
    paidNote_->setVisible(s != nullptr);
    if (s)
        paidNote_->setText(translate(QStringLiteral("The rest is added to what you owe {name}"), {{QStringLiteral("name"), s->name}}));
}

void ReceiveStockForm::addToStock(QPushButton* button) {
    QPointer<Panel> panel = panel_;
    // Holds the panel and not this form, since closing the panel may take the form with it. The
    // window is fetched before the close so that the message still has a place to appear.
    const auto done = [panel] {
        if (!panel) return;
        QWidget* window = panel->window();
        closePanel(panel, true);
        showSnack(window, translate(QStringLiteral("Stock received.")));
    };
    saving_.press(panel_, button, [this] { return receive(); }, done);
}

// Goes through the lines in order and names the first product whose quantity or cost cannot be
// read. Nothing is recorded before the last statement, so the refusals thrown here leave the stock
// as it was.
QFuture<void> ReceiveStockForm::receive() {
    if (lines_.empty()) throw AppError(QStringLiteral("Add at least one product."));
    for (const LineDraft& d : lines_) {
        if (!parseQuantity(d.qtyText))
            throw AppError(QStringLiteral("Enter the packs received of {name}."), {{QStringLiteral("name"), d.product->name}});
        if (!parseMoney(d.costText, currency_))
            throw AppError(QStringLiteral("Enter the cost per pack of {name}."), {{QStringLiteral("name"), d.product->name}});
    }
    // Has a value for certain: the loop above has just run the same two parsers over the same
    // texts.
    const std::vector<ReceiveLine> lines = *readLines();
    const Supplier* supplier = supplierId_.isEmpty() ? nullptr : state_.data().suppliers.find(supplierId_);
    // With no supplier the whole total counts as paid. With one, an empty field leaves this at 0
    // and a typed amount is taken as it is: for a total of 500 with 200 typed, paid is 200 and 300
    // stays owing.
    Money paid = 0;
    if (!supplier) {
        paid = receiveTotal(lines).value_or(0);
    } else if (!trimText(paid_->text()).isEmpty()) {
        const std::optional<Money> typed = paid_->value();
        if (!typed) {
            markInvalid(paid_->lineEdit(), true);
            throw AppError(QStringLiteral("Enter the amount paid now, or leave it empty."));
        }
        paid = *typed;
    }
    // A copy, so that the pointer passed on does not lead into the state's own suppliers, which
    // may change during the receipt.
    const std::optional<Supplier> chosen = supplier ? std::optional<Supplier>(*supplier) : std::nullopt;
    return receiveStockNow(state_, lines, paid, trimText(reference_->text()), chosen ? &*chosen : nullptr).saved;
}

}  // namespace

Panel* openReceiveStock(QWidget* place, AppState& state) {
    // Shared by both builders below: content puts the form in, and the button looks it up only
    // when clicked, so it does not matter which builder runs first. The QPointer turns null when
    // the form is deleted, and a click then does nothing.
    auto form = std::make_shared<QPointer<ReceiveStockForm>>();
    // state is held by reference here and in the form, so it must outlive the panel.
    auto content = [form, &state](QWidget* panel) -> QWidget* {
        auto* f = new ReceiveStockForm(state, Panel::of(panel));
        *form = f;
        return f;
    };
    auto actions = [form](QWidget* panel) -> QList<QWidget*> {
        QPushButton* add = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Add to stock")));
        add->setObjectName(QStringLiteral("addToStock"));
        QObject::connect(add, &QPushButton::clicked, panel, [form, add] {
            if (*form) (*form)->addToStock(add);
        });
        return {add};
    };
    return openPanel(place, translate(QStringLiteral("Receive stock")), content, actions, kReceiveWidth);
}

void showReceiveStock(QWidget* place, AppState& state) { execPanel(openReceiveStock(place, state)); }

}  // namespace calvera
