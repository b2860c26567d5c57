/*
 * Builds the page of products once and then refreshes it from the shared state. A change of the
 * state runs recount, which walks the catalogue for the chip numbers and the summary and ends in
 * relist; typing in the search or clicking a chip runs relist alone, as the numbers depend on
 * neither. relist searches, filters and hands the result to the model, then shows either the list
 * or the empty box. The buttons pass the same state on, and their click handlers leave refreshing
 * the list to the changed signal.
 */
#include "catalogue/screens/products_screen.h"

#include "catalogue/example_products.h"
#include "catalogue/screens/product_editor.h"
#include "catalogue/screens/product_import_action.h"
#include "catalogue/screens/product_list.h"
#include "catalogue/screens/products_export_action.h"
#include "catalogue/screens/receive_stock_panel.h"
#include "catalogue/screens/stock_count_panel.h"
#include "catalogue/stock_rules.h"
#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/screens/form_controls.h"
#include "frame/screens/guarded.h"
#include "frame/screens/wrap_layout.h"
#include "frame/translations.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace calvera {

namespace {

constexpr int kMargin = 16;
constexpr int kSearchWidth = 380;
constexpr int kWideWindow = 720;
// Every active product is listed; the search gives at most this many.
constexpr int kListLimit = 100'000;

}  // namespace

ProductsScreen::ProductsScreen(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("productsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, 0);
    column->setSpacing(12);
    column->addWidget(buildControls());

    summary_ = plainLabel({});
    summary_->setObjectName(QStringLiteral("productsSummary"));
    setMuted(summary_);
    column->addWidget(summary_);

    empty_ = buildEmptyState();
    column->addWidget(empty_);

    list_ = new ProductListView(this);
    model_ = new ProductListModel(list_);
    list_->setModel(model_);
    connect(list_, &ProductListView::editRequested, this, &ProductsScreen::editRow);
    connect(list_, &ProductListView::countRequested, this, &ProductsScreen::countRow);
    column->addWidget(list_, 1);

    connect(&state_, &AppState::changed, this, &ProductsScreen::recount);
    // Comes last because it writes to the chips, the summary, the empty box and the model, whose
    // pointers have no value until the steps above have set them.
    recount();
}

QWidget* ProductsScreen::buildControls() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("productsControls"));
    auto* wrap = new WrapLayout(row, Qt::AlignLeading | Qt::AlignVCenter, 8);

    search_ = new IconLineEdit(QStringLiteral("search"));
    search_->setObjectName(QStringLiteral("productsSearchField"));
    search_->lineEdit()->setObjectName(QStringLiteral("productsSearch"));
    search_->lineEdit()->setPlaceholderText(translate(QStringLiteral("Search brand, generic name or barcode")));
    search_->setFixedWidth(kSearchWidth);
    connect(search_->lineEdit(), &QLineEdit::textChanged, this, &ProductsScreen::relist);
    wrap->addWidget(search_);

    lowChip_ = new ChoiceChip({});
    lowChip_->setObjectName(QStringLiteral("lowStockChip"));
    // chooseFilter sets the checked state of both chips, so clicking one while the other is on
    // moves the filter over instead of combining the two.
    connect(lowChip_, &ChoiceChip::clicked, this, [this](bool on) { chooseFilter(Filter::low, on); });
    wrap->addWidget(lowChip_);
    expiringChip_ = new ChoiceChip({});
    expiringChip_->setObjectName(QStringLiteral("expiringChip"));
    connect(expiringChip_, &ChoiceChip::clicked, this, [this](bool on) { chooseFilter(Filter::expiring, on); });
    wrap->addWidget(expiringChip_);

    QPushButton* add = makeIconTextButton(ButtonVariant::Filled, QStringLiteral("add"), translate(QStringLiteral("Add medicine")));
    add->setObjectName(QStringLiteral("addMedicine"));
    // A null product opens the editor for a new medicine; editRow passes the row's product
    // instead.
    connect(add, &QPushButton::clicked, this, [this] { openProductEditor(this, state_, nullptr); });
    wrap->addWidget(add);
    QPushButton* receive = makeIconTextButton(ButtonVariant::Outlined, QStringLiteral("local_shipping"),
                                              translate(QStringLiteral("Receive stock")));
    receive->setObjectName(QStringLiteral("receiveStock"));
    connect(receive, &QPushButton::clicked, this, [this] { openReceiveStock(this, state_); });
    wrap->addWidget(receive);
    QPushButton* import = makeIconTextButton(ButtonVariant::Outlined, QStringLiteral("upload"), translate(QStringLiteral("Import")));
    import->setObjectName(QStringLiteral("importProducts"));
    connect(import, &QPushButton::clicked, this, [this] { importProducts(this, state_); });
    wrap->addWidget(import);
    QPushButton* exportCsv = makeIconTextButton(ButtonVariant::Outlined, QStringLiteral("download"),
                                                translate(QStringLiteral("Export CSV")));
    exportCsv->setObjectName(QStringLiteral("exportProducts"));
    connect(exportCsv, &QPushButton::clicked, this, [this] { exportProducts(this, state_); });
    wrap->addWidget(exportCsv);
    return row;
}

QWidget* ProductsScreen::buildEmptyState() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("productsEmpty"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 32, 0, 32);
    column->setSpacing(12);
    QLabel* text = plainLabel(translate(QStringLiteral("No products here yet.")));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    QPushButton* examples = makeIconTextButton(ButtonVariant::Outlined, QStringLiteral("auto_awesome"),
                                               translate(QStringLiteral("Add example products")));
    examples->setObjectName(QStringLiteral("addExampleProducts"));
    connect(examples, &QPushButton::clicked, this, [this] {
        // The list shows what was added; a failure is the only message.
        const std::optional<QFuture<void>> added = runGuarded(this, [this] { return addExampleProducts(state_); });
        // An empty result means that starting the work failed and was already reported; otherwise
        // the write is still to finish, and a failure of it is reported from here.
        if (added) runGuardedWrite(this, *added);
    });
    column->addWidget(examples, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

// Counts from zero on each run over the whole catalogue, whatever the search holds, so a chip can
// read 5 while the list below shows only 2 of them.
void ProductsScreen::recount() {
    const AppData& data = state_.data();
    const Settings& settings = data.settings;
    const LocalTime today = state_.now();
    int products = 0;
    lowCount_ = 0;
    expiringCount_ = 0;
    for (const auto& [id, p] : data.products) {
        if (isLowStock(*p, settings)) ++lowCount_;
        if (!p->active) continue;
        ++products;
        if (isExpiringSoon(*p, settings, today)) ++expiringCount_;
    }
    lowChip_->setText(translate(QStringLiteral("Low stock ({n})"), {{QStringLiteral("n"), QString::number(lowCount_)}}));
    expiringChip_->setText(
        translate(QStringLiteral("Expiring ({n})"), {{QStringLiteral("n"), QString::number(expiringCount_)}}));
    summary_->setText(
        translate(QStringLiteral("{n} products"), {{QStringLiteral("n"), QString::number(products)}}) +
        QStringLiteral(" · ") +
        translate(QStringLiteral("stock value at cost {value}"),
                  {{QStringLiteral("value"), moneyText(stockValue(data.products), settings.currency)}}));
    relist();
}

// The search runs first and the filter thins out its result, so the limit cuts before the filter
// sees anything. With a limit of 100 and 150 matches, low-stock products among the last 50 would
// not be listed.
void ProductsScreen::relist() {
    const Settings& settings = state_.data().settings;
    const LocalTime today = state_.now();
    std::vector<std::shared_ptr<const Product>> found = state_.searchProducts(search_->lineEdit()->text(), kListLimit);
    if (filter_ == Filter::low)
        std::erase_if(found, [&](const std::shared_ptr<const Product>& p) { return !isLowStock(*p, settings); });
    else if (filter_ == Filter::expiring)
        std::erase_if(found,
                      [&](const std::shared_ptr<const Product>& p) { return !isExpiringSoon(*p, settings, today); });
    // Read before found is moved from, after which its contents cannot be relied on.
    const bool none = found.empty();
    model_->setProducts(std::move(found), settings, today);
    // The empty box also stands in when the search or the filter finds nothing, not only for an
    // empty catalogue.
    empty_->setVisible(none);
    list_->setVisible(!none);
}

// Clicking a chip that is on goes back to all. From low, a click on the expiring chip gives
// expiring, and a second click on it gives all. Both chips are then set from filter_, so at most
// one is checked.
void ProductsScreen::chooseFilter(Filter filter, bool chosen) {
    filter_ = chosen ? filter : Filter::all;
    lowChip_->setChecked(filter_ == Filter::low);
    expiringChip_->setChecked(filter_ == Filter::expiring);
    relist();
}

void ProductsScreen::editRow(int row) {
    if (const std::shared_ptr<const Product> p = model_->product(row)) openProductEditor(this, state_, p);
}

// The request is dropped for a row that is not there and for a product whose stock is not tracked,
// as it has nothing to count.
void ProductsScreen::countRow(int row) {
    if (const std::shared_ptr<const Product> p = model_->product(row); p && p->trackStock)
        openStockCount(this, state_, *p);
}

void ProductsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The window's width decides, the screen's own width gives the size. A window of 720 keeps
    // 380; in a window of 600 with the screen as wide, the search gets 600 - 32 = 568. It does not
    // go below 120.
    const int width = window() ? window()->width() : this->width();
    search_->setFixedWidth(width >= kWideWindow ? kSearchWidth : std::max(120, this->width() - 2 * kMargin));
}

}  // namespace calvera
