/*
 * Joins the product search, the category filter and the cart in one page and keeps them in step
 * with the AppState. What is added goes to the AppState, and its changed signal comes back through
 * refresh() to the chips, the grid and the cart bar. Requests for a new search are merged by
 * scheduleGrid(), while a chosen category searches at once. The width of the window, watched
 * through an event filter, decides between the cart beside the products and the floating bar that
 * opens a cart page.
 */
#include "selling/screens/sell_page.h"

#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/screens/horizontal_scroll_area.h"
#include "frame/screens/line_direction.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"
#include "selling/cart_pricing.h"
#include "selling/screens/cart_panel.h"
#include "selling/screens/product_grid.h"
#include "selling/screens/product_tile.h"
#include "selling/screens/sell_empty_state.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace calvera {

namespace {

constexpr int kBarHeight = 56;
constexpr int kBarMargin = 12;
// Room for the bar (56), its margin below (12) and 8 more between the bar and the grid. It has to
// grow with the two values above.
constexpr int kBarRoom = 76;
// Less the scroll bar's 4 and the margins of 2 above and 2 below, 40 are left for a chip.
constexpr int kChipRowHeight = 48;

// Chips: the app's outlined and tonal buttons, made compact.
const char* const kChipSheet =
    "QPushButton[variant=\"outlined\"], QPushButton[variant=\"tonal\"] {"
    " min-height: 32px; max-height: 32px; border-radius: 8px; }"
    "QPushButton[variant=\"outlined\"]:focus { min-height: 30px; max-height: 30px; }";

}  // namespace

SellPage::SellPage(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("sellPage"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The product pane.
    pane_ = new QWidget(this);
    pane_->setObjectName(QStringLiteral("sellProductPane"));
    paneLayout_ = new QVBoxLayout(pane_);
    paneLayout_->setContentsMargins(16, 12, 16, 0);
    paneLayout_->setSpacing(4);

    search_ = new QLineEdit(pane_);
    search_->setObjectName(QStringLiteral("sellSearch"));
    search_->setPlaceholderText(translate(QStringLiteral("Scan a barcode or search products")));
    search_->setClearButtonEnabled(false);
    search_->setInputMethodHints(Qt::ImhNoPredictiveText);
    // This action has no member of its own: changeEvent() finds it as the first of the field's
    // actions, so it must be added before the clear action.
    search_->addAction(glyphIcon(QStringLiteral("barcode_scanner"), currentTheme().onSurfaceVariant),
                       QLineEdit::LeadingPosition);
    clearAction_ = search_->addAction(glyphIcon(QStringLiteral("close"), currentTheme().onSurfaceVariant),
                                      QLineEdit::TrailingPosition);
    clearAction_->setObjectName(QStringLiteral("clearSearch"));
    clearAction_->setToolTip(translate(QStringLiteral("Clear")));
    clearAction_->setText(translate(QStringLiteral("Clear")));
    clearAction_->setVisible(false);
    paneLayout_->addWidget(search_);

    chips_ = new HorizontalScrollArea(pane_);
    chips_->setObjectName(QStringLiteral("categoryChips"));
    chips_->setFixedHeight(kChipRowHeight);
    chips_->setFrameShape(QFrame::NoFrame);
    // The row is as wide as its chips (their style sets a minimum width that a resizable area
    // would squeeze them to) and scrolls when wider than the pane.
    chips_->setWidgetResizable(false);
    chips_->horizontalScrollBar()->setFixedHeight(4);
    auto* chipBox = new QWidget(chips_);
    chipBox->setStyleSheet(QString::fromLatin1(kChipSheet));
    chipLayout_ = new QHBoxLayout(chipBox);
    // Little room above and below: the chips still fit when the scroll bar takes its share of the
    // row's height; a row with room to spare stands in its middle.
    chipLayout_->setContentsMargins(0, 2, 0, 2);
    chipLayout_->setSpacing(8);
    // This stretch stays the last item and keeps the chips at the start of the row. refreshChips()
    // inserts each chip at count() - 1, which is the place just before it.
    chipLayout_->addStretch(1);
    chips_->setWidget(chipBox);
    chips_->viewport()->setAutoFillBackground(false);
    chipBox->setAutoFillBackground(false);
    chips_->hide();
    paneLayout_->addWidget(chips_);

    stack_ = new QStackedWidget(pane_);
    grid_ = new ProductGrid(state_, stack_);
    empty_ = new SellEmptyState(state_, stack_);
    stack_->addWidget(grid_);
    stack_->addWidget(empty_);
    paneLayout_->addWidget(stack_, 1);
    row->addWidget(pane_, 1);

    // The cart beside the pane (wide layout).
    divider_ = new QFrame(this);
    static_cast<QFrame*>(divider_)->setFrameShape(QFrame::VLine);
    divider_->setObjectName(QStringLiteral("sellDivider"));
    divider_->setFixedWidth(1);
    row->addWidget(divider_);
    // The callback holds the page through a QPointer, so it does nothing once the page is gone. It
    // only moves the focus in the wide layout, because focusSearch() checks for that.
    cart_ = new CartPanel(
        state_,
        [page = QPointer<SellPage>(this)] {
            if (page) page->focusSearch();
        },
        {}, this);
    cart_->setFixedWidth(kCartWidth);
    row->addWidget(cart_);
    // Shown once the window is known to be wide, so a narrow window is never held wider by it.
    divider_->hide();
    cart_->hide();

    // The cart bar floating over the pane (narrow layout).
    cartBar_ = makeButton(ButtonVariant::Filled, QString(), pane_);
    cartBar_->setObjectName(QStringLiteral("cartBar"));
    cartBar_->setFixedHeight(kBarHeight);
    cartBar_->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 0px; }"));
    auto* bar = new QHBoxLayout(cartBar_);
    setStartEndMargins(bar, 18, 0, 12, 0);
    bar->setSpacing(10);
    cartBarIcon_ = iconLabel(QStringLiteral("shopping_cart"), 22, cartBar_);
    cartBarCount_ = new QLabel(cartBar_);
    cartBarCount_->setObjectName(QStringLiteral("cartBarCount"));
    cartBarTotal_ = new QLabel(cartBar_);
    cartBarTotal_->setObjectName(QStringLiteral("cartBarTotal"));
    QFont totalFont = cartBarTotal_->font();
    totalFont.setPixelSize(16);
    totalFont.setWeight(QFont::Bold);
    cartBarTotal_->setFont(totalFont);
    QFont countFont = cartBarCount_->font();
    countFont.setPixelSize(15);
    countFont.setWeight(QFont::DemiBold);
    cartBarCount_->setFont(countFont);
    cartBarChevron_ = iconLabel(QStringLiteral("chevron_right"), 22, cartBar_);
    bar->addWidget(cartBarIcon_);
    bar->addWidget(cartBarCount_);
    bar->addStretch(1);
    bar->addWidget(cartBarTotal_);
    bar->addWidget(cartBarChevron_);
    // The mouse passes through the labels to the button, so a press anywhere on the bar is a press
    // on the button.
    for (QLabel* l : {cartBarIcon_, cartBarCount_, cartBarTotal_, cartBarChevron_})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    cartBar_->hide();

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clearAction_->setVisible(!text.isEmpty());
        scheduleGrid();
    });
    connect(search_, &QLineEdit::returnPressed, this, [this] { submitSearch(search_->text()); });
    connect(clearAction_, &QAction::triggered, this, [this] {
        search_->clear();
        search_->setFocus(Qt::OtherFocusReason);
    });
    connect(grid_->tiles(), &ProductTile::addPack, this, [this](std::shared_ptr<const Product> p) {
        state_.addToCart(std::move(p));
        afterAdd();
    });
    connect(grid_->tiles(), &ProductTile::addLoose, this, [this](std::shared_ptr<const Product> p) {
        state_.addToCart(std::move(p), true);
        afterAdd();
    });
    connect(cartBar_, &QPushButton::clicked, this, &SellPage::openCart);
    connect(&state_, &AppState::changed, this, &SellPage::refresh);

    refreshChips();
    refreshGrid();
    refreshCartBar();
    updateLayout();
}

QWidget* SellPage::chipRow() const { return chips_; }

void SellPage::refresh() {
    refreshChips();
    scheduleGrid();
    refreshCartBar();
}

void SellPage::scheduleGrid() {
    // Keys that arrive together (a scanner's burst) and the notifications of one action give one
    // search, once they have all been handled.
    if (gridPending_) return;
    gridPending_ = true;
    // The page is the context of the queued call, so Qt drops the call if the page is destroyed
    // first.
    QMetaObject::invokeMethod(
        this, [this] {
            // A direct refreshGrid() in the meantime, as from chooseCategory(), has cleared the
            // flag and shown the current result, so the queued call has nothing left to do.
            if (gridPending_) refreshGrid();
        },
        Qt::QueuedConnection);
}

void SellPage::refreshGrid() {
    gridPending_ = false;
    std::vector<std::shared_ptr<const Product>> found = state_.searchProducts(search_->text(), kGridLimit, category_);
    // Must be read before the move below, after which the content of the vector is unspecified.
    const bool none = found.empty();
    grid_->gridModel()->setProducts(std::move(found));
    if (none) {
        empty_->refresh();
        if (stack_->currentWidget() != empty_) {
            // Read before the switch, because hiding the grid takes the focus from it. The focus
            // then goes to the search field instead of wherever Qt would pass it.
            const bool hadFocus = grid_->hasFocus();
            stack_->setCurrentWidget(empty_);
            if (hadFocus) search_->setFocus(Qt::OtherFocusReason);
        }
    } else if (stack_->currentWidget() != grid_) {
        stack_->setCurrentWidget(grid_);
    }
}

void SellPage::refreshChips() {
    // The index keeps the list until the catalogue changes, and the chips keep a copy of it: while
    // the catalogue stays, the two share their data and compare at once.
    const QStringList& categories = state_.categoryOptions();
    // A chosen category that is gone (its products hidden, a restore without it) has no chip to
    // clear it: the grid goes back to all categories.
    if (category_ && !categories.contains(*category_)) {
        category_.reset();
        scheduleGrid();
    }
    // Without a change of the list the buttons stay and only their chosen state is updated below,
    // so a chip reached with Tab keeps the focus. The second test rebuilds when buttons and
    // categories disagree on whether there are any.
    if (categories != chipCategories_ || chipButtons_.isEmpty() != categories.isEmpty()) {
        chipCategories_ = categories;
        // A click on a chip reaches this line through chooseCategory(), so the chip must outlive
        // its own signal and is deleted only later.
        for (QPushButton* b : chipButtons_) b->deleteLater();
        chipButtons_.clear();
        if (!categories.isEmpty()) {
            auto add = [this](const QString& label, std::optional<QString> value) {
                auto* chip = makeButton(ButtonVariant::Outlined, label, chips_->widget());
                chip->setObjectName(value ? QStringLiteral("categoryChip") : QStringLiteral("allCategories"));
                chip->setCheckable(true);
                // A mouse click on a chip leaves the focus where it is; only Tab reaches the chip.
                chip->setFocusPolicy(Qt::TabFocus);
                chip->setProperty("category", value ? *value : QString());
                connect(chip, &QPushButton::clicked, this, [this, value] {
                    // The chosen chip chosen again goes back to all categories.
                    if (value && category_ == value) chooseCategory(std::nullopt);
                    else chooseCategory(value);
                });
                chip->ensurePolished();  // the chip style's padding counts in the first layout
                chipLayout_->insertWidget(chipLayout_->count() - 1, chip);
                chipButtons_ << chip;
            };
            add(translate(QStringLiteral("All")), std::nullopt);
            for (const QString& c : categories) add(c, c);
        }
    }
    chips_->setVisible(!chipButtons_.isEmpty());
    for (QPushButton* chip : chipButtons_) {
        // The chip for all categories is known by its object name, since its property holds no
        // category. With "Tea" chosen, only the chip whose property is "Tea" is selected; with no
        // category, only the first one.
        const bool all = chip->objectName() == QLatin1String("allCategories");
        const bool selected = all ? !category_.has_value()
                                  : category_ && *category_ == chip->property("category").toString();
        setChoiceChosen(chip, selected);
        chip->updateGeometry();
    }
    // The scroll area does not resize its widget, so the box has to take its new size here.
    chips_->widget()->adjustSize();
}

// The order matters: refreshChips() drops a category that is not among the current options, and
// refreshGrid() then searches with what is left. The search runs at once and makes a queued one
// needless.
void SellPage::chooseCategory(const std::optional<QString>& category) {
    category_ = category;
    refreshChips();
    refreshGrid();
    focusSearch();
}

void SellPage::refreshCartBar() {
    const Cart& cart = state_.cart();
    // Depends on the layout as well as on the cart, so updateLayout() calls this method after it
    // has set wide_.
    const bool show = !wide_ && !cart.lines.empty();
    if (show) {
        cartBarCount_->setText(translate(QStringLiteral("{n} items"), {{QStringLiteral("n"), formatQty(cart.itemCount())}}));
        cartBarTotal_->setText(moneyText(state_.cartTotals().total, state_.data().settings.currency));
        cartBarChevron_->setText(layoutDirection() == Qt::RightToLeft ? QStringLiteral("chevron_left")
                                                                      : QStringLiteral("chevron_right"));
        // Setting a style sheet makes Qt style the label again, so the loop below sets it only
        // when the colour has changed.
        const QString sheet =
            QStringLiteral("color: %1; background: transparent;").arg(cssColor(currentTheme().onPrimary));
        for (QLabel* l : {cartBarIcon_, cartBarCount_, cartBarTotal_, cartBarChevron_})
            if (l->styleSheet() != sheet) l->setStyleSheet(sheet);
    }
    cartBar_->setVisible(show);
    // The pane keeps room at its foot so that the bar hides no tile.
    paneLayout_->setContentsMargins(16, 12, 16, show ? kBarRoom : 0);
    placeCartBar();
}

// Puts the bar at the foot of the pane, across its width less the margins: in a pane 360 wide and
// 600 high it stands at 12, 532 and is 336 wide. It is raised to stay above the grid.
void SellPage::placeCartBar() {
    // isHidden() and not !isVisible(): a bar that is meant to show is placed even while the page
    // itself is not on the screen yet.
    if (cartBar_->isHidden()) return;
    cartBar_->setGeometry(kBarMargin, pane_->height() - kBarMargin - kBarHeight, pane_->width() - 2 * kBarMargin,
                          kBarHeight);
    cartBar_->raise();
}

void SellPage::updateLayout() {
    QWidget* w = window();
    // The window's width counts, not the page's: a page 850 wide in a window 1000 wide gets the
    // wide layout.
    const bool wide = (w ? w->width() : width()) >= kWideWidth;
    // wide_ starts as false, so without layoutKnown_ the first call in a narrow window would
    // return here and never set the tile height.
    if (layoutKnown_ && wide == wide_) return;
    layoutKnown_ = true;
    wide_ = wide;
    divider_->setVisible(wide_);
    cart_->setVisible(wide_);
    grid_->setTileHeight(wide_ ? ProductTile::kWideHeight : ProductTile::kNarrowHeight);
    refreshCartBar();
}

void SellPage::focusSearch() {
    // In the narrow layout the focus stays where it is. The places that need the field focused in
    // either layout, such as submitSearch(), set it themselves.
    if (wide_) search_->setFocus(Qt::OtherFocusReason);
}

void SellPage::afterAdd() { focusSearch(); }

void SellPage::submitSearch(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return;
    // An exact code comes first, so a scanned code is added even when the same text would find
    // several products.
    if (state_.addByCode(t)) {
        search_->clear();
    } else {
        // Two hits are enough to tell a single match from several. The chosen category is not
        // passed on, unlike in refreshGrid(). With two hits neither branch below applies, and the
        // text stays in the field.
        const std::vector<std::shared_ptr<const Product>> hits = state_.searchProducts(t, 2);
        if (hits.size() == 1) {
            state_.addToCart(hits.front());
            search_->clear();
        } else if (hits.empty()) {
            showSnack(this, translate(QStringLiteral("No product matches \"{t}\"."), {{QStringLiteral("t"), t}}), true);
        }
    }
    // The page is already current (each change notified, each change of the text refreshed the
    // grid); the field is ready for the next scan in either layout. Text that added nothing stays,
    // selected, so that the next scan or typing replaces it instead of being appended.
    search_->setFocus(Qt::OtherFocusReason);
    search_->selectAll();
}

void SellPage::openCart() {
    // The QPointer turns null when the panel is destroyed, so one cart page is open at a time and
    // a later click can open a new one.
    if (cartPage_) return;
    // The function below captures the AppState and not the page, so the panel's content does not
    // depend on this widget.
    AppState* state = &state_;
    cartPage_ = Panel::open(
        this, Panel::Mode::Page, translate(QStringLiteral("Cart")),
        [state](QWidget* place) -> QWidget* {
            QPointer<QWidget> page(place);
            return new CartPanel(*state, {}, [page] {
                if (page) dismissPanel(page);
            });
        },
        {}, 100000);
    // The page's close button reads as the way back to the products.
    if (cartPage_ && cartPage_->closeButton()) {
        QPushButton* back = cartPage_->closeButton();
        // The arrow is chosen by hand because it is a named glyph, which points the same way in
        // both reading directions.
        back->setText(layoutDirection() == Qt::RightToLeft ? QStringLiteral("arrow_forward")
                                                           : QStringLiteral("arrow_back"));
        back->setToolTip(translate(QStringLiteral("Back")));
        back->setAccessibleName(translate(QStringLiteral("Back")));
    }
}

// Moves the event filter to the window the page is in now, which changes when the page gets
// another parent. A page that is its own window needs no filter, since resizeEvent() sees its size
// already.
void SellPage::watchWindow() {
    QWidget* w = window();
    if (w == window_) return;
    if (window_) window_->removeEventFilter(this);
    window_ = w;
    if (window_ && window_ != this) window_->installEventFilter(this);
}

bool SellPage::eventFilter(QObject* watched, QEvent* event) {
    // The window can cross the width limit without a resize of the page itself. The event is only
    // observed and goes on to the window.
    if (watched == window_ && event->type() == QEvent::Resize) updateLayout();
    return QWidget::eventFilter(watched, event);
}

void SellPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    watchWindow();
    updateLayout();
    // updateLayout() returns early unless the limit of 900 was crossed, so the bar has to follow
    // the new size of the pane here.
    placeCartBar();
}

void SellPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watchWindow();
    updateLayout();
    if (wide_) {
        QPointer<QLineEdit> field(search_);
        // Waits until the events of showing are handled, then checks everything again: by that
        // time the page may be hidden or narrow, or a popup or panel may be open that should keep
        // the focus.
        QTimer::singleShot(0, this, [this, field] {
            if (field && wide_ && isVisible() && !QApplication::activePopupWidget() && !Panel::topmost(this))
                focusSearch();
        });
    }
}

void SellPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        const QColor muted = currentTheme().onSurfaceVariant;
        const QList<QAction*> actions = search_->actions();
        // The first action is the barcode icon, as the constructor added it first. Both icons
        // carry the colour they were made with and have to be made anew.
        if (!actions.isEmpty()) actions.front()->setIcon(glyphIcon(QStringLiteral("barcode_scanner"), muted));
        clearAction_->setIcon(glyphIcon(QStringLiteral("close"), muted));
        // Gives the bar's labels the new theme's colour through their style sheets.
        refreshCartBar();
    }
    QWidget::changeEvent(event);
}

}  // namespace calvera
