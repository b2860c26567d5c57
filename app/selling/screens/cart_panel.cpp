/*
 * Shows the current cart and turns the user's actions on it into calls on AppState. Data flows one
 * way: a click or key changes the state or opens a dialog, AppState::changed triggers a refresh,
 * and the refresh writes the new values into widgets that are kept and reused. Line tiles and
 * steppers hold no truth of their own; they emit what was asked for and wait to be told the
 * result. Prices come from a single pricing pass per refresh. Dialogs run nested event loops, so
 * the panel checks that it still exists before touching itself afterwards.
 */
#include "selling/screens/cart_panel.h"

#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/screens/line_direction.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"
#include "selling/cart_pricing.h"
#include "selling/held_sales.h"
#include "selling/screens/cart_menu.h"
#include "selling/screens/checkout_flow.h"
#include "selling/screens/customer_picker.h"
#include "selling/screens/held_sales_panel.h"
#include "selling/screens/line_editor.h"
#include "selling/screens/prescription_dialog.h"
#include "selling/screens/product_tile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace calvera {

namespace {

// Works on a copy, and a negative weight keeps the weight the font already had.
QFont sized(QFont font, int px, int weight = -1) {
    font.setPixelSize(px);
    if (weight >= 0) font.setWeight(QFont::Weight(weight));
    return font;
}

// A row of the totals block: label at the start, amount at the end.
QWidget* totalsRow(QLabel*& label, QLabel*& amount, const QString& text, QWidget* parent) {
    // The row owns both labels, so the pointers handed back through the reference parameters are
    // valid as long as the row lives.
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    label = new QLabel(text, row);
    amount = new QLabel(row);
    amount->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    h->addWidget(label, 1);
    h->addWidget(amount);
    return row;
}

// The prescription banner: a tinted box, painted so that it follows the theme in force.
class RxBanner : public QWidget {
public:
    // A plain QWidget has no button behaviour, so the hand cursor, the Tab stop and the key
    // handling below are added by hand.
    explicit RxBanner(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("rxBanner"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(QStringLiteral("rx"));
    }
    void setColor(const QColor& c) {
        color_ = c;
        update();
    }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The fill is the status colour at a tenth of its strength; the same colour at full
        // strength draws the focus ring below.
        p.setBrush(withOpacity(color_, 0.10));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        if (hasFocus()) {
            p.setPen(QPen(color_, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        }
    }
    // The release must still be inside the banner, so dragging off before letting go cancels the
    // tap.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Other keys go on to QWidget, which leaves them for the parent to handle.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && onTap) onTap();
        else QWidget::keyPressEvent(e);
    }

private:
    QColor color_;
};

// The number of held sales in the top corner at the end of the held-sales button. It places
// itself whenever its text or the button's size or direction changes (the button has no final
// size while the panel is being built).
class CountBadge : public QLabel {
public:
    explicit CountBadge(QWidget* button) : QLabel(button) {
        setObjectName(QStringLiteral("heldBadge"));
        setAlignment(Qt::AlignCenter);
        setFont(sized(font(), 10, 700));
        // Clicks on the badge reach the button underneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The badge learns of the button's size and direction changes through this filter, without
        // subclassing the button.
        button->installEventFilter(this);
    }

    // The text is set before place, since the badge's width is measured from it. A count of 0
    // hides the badge.
    void setCount(int count) {
        setText(QString::number(count));
        setVisible(count > 0);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
            place();
        // Returning false lets the button handle its own resize or direction change as usual.
        return false;
    }

    void place() {
        auto* button = parentWidget();
        // Eight pixels of padding around the digits, never narrower than the 16 pixel height:
        // digits 6 wide give 16, digits 14 wide give 22.
        const int w = std::max(16, fontMetrics().horizontalAdvance(text()) + 8);
        const QRect corner(button->width() - w - 2, 2, w, 16);
        // The rectangle is worked out for left to right and mirrored if needed. On a button 40
        // wide with a badge of 16, x is 22, or 2 when the direction is right to left.
        setGeometry(QStyle::visualRect(button->layoutDirection(), button->rect(), corner));
        raise();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(currentTheme().error);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setPen(currentTheme().onError);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

// ---- QtyStepper ----

QtyStepper::QtyStepper(double qty, QWidget* parent) : QWidget(parent), qty_(qty) {
    // The buttons do not change the shown number. They emit the wanted quantity, and the number
    // moves when the owner calls setQty with what the cart really holds.
    setObjectName(QStringLiteral("qtyStepper"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    less_ = makeIconButton(QStringLiteral("do_not_disturb_on"), translate(QStringLiteral("Less")), this);
    less_->setObjectName(QStringLiteral("less"));
    more_ = makeIconButton(QStringLiteral("add_circle"), translate(QStringLiteral("More")), this);
    more_->setObjectName(QStringLiteral("more"));
    for (QPushButton* b : {less_, more_}) {
        // Tab reaches the buttons but a mouse click does not give them the focus.
        b->setFocusPolicy(Qt::TabFocus);
        b->setStyleSheet(QStringLiteral("min-width: 36px; max-width: 36px; min-height: 36px; max-height: 36px;"
                                        " border-radius: 18px;"));
    }
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("qty"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setFixedWidth(34);
    label_->setFont(sized(label_->font(), 14, 700));
    h->addWidget(less_);
    h->addWidget(label_);
    h->addWidget(more_);
    setQty(qty);
    connect(less_, &QPushButton::clicked, this, [this] {
        const double next = qty_ - 1;
        // Never asks for a negative quantity: 1.5 becomes 0.5, while 1 and 0.5 both become 0. The
        // small threshold also turns a leftover of floating-point subtraction into a clean 0.
        Q_EMIT qtyChosen(next < 0.001 ? 0 : next);
    });
    connect(more_, &QPushButton::clicked, this, [this] { Q_EMIT qtyChosen(qty_ + 1); });
}

// Emits nothing, so a refresh can set the quantity without starting another change.
void QtyStepper::setQty(double qty) {
    qty_ = qty;
    label_->setText(formatQty(qty));
}

// ---- CartLineTile ----

CartLineTile::CartLineTile(AppState& state, QWidget* parent) : QFrame(parent), state_(state) {
    setObjectName(QStringLiteral("cartLine"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    auto* h = new QHBoxLayout(this);
    setStartEndMargins(h, 16, 8, 12, 8);
    h->setSpacing(8);
    auto* text = new QVBoxLayout();
    text->setSpacing(2);
    name_ = plainLabel(QString(), this);
    name_->setObjectName(QStringLiteral("lineName"));
    name_->setFont(sized(name_->font(), 14, 600));
    name_->setWordWrap(true);
    name_->setMinimumWidth(40);
    detail_ = plainLabel(QString(), this);
    detail_->setObjectName(QStringLiteral("lineDetail"));
    detail_->setWordWrap(true);
    detail_->setFont(sized(detail_->font(), 12));
    setMuted(detail_);
    text->addWidget(name_);
    text->addWidget(detail_);
    h->addLayout(text, 1);
    // The 1 is a placeholder until setLine gives the real quantity.
    stepper_ = new QtyStepper(1, this);
    h->addWidget(stepper_);
    amount_ = new QLabel(this);
    amount_->setObjectName(QStringLiteral("lineAmount"));
    // One fixed width keeps the amounts and steppers of all tiles in straight columns.
    amount_->setFixedWidth(84);
    amount_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    amount_->setFont(sized(amount_->font(), 14, 700));
    h->addWidget(amount_);
    // The id is read at the click, not captured, because a tile may be showing a different line by
    // then. An id of 0 means no line, and nothing is emitted.
    connect(stepper_, &QtyStepper::qtyChosen, this, [this](double qty) {
        if (lineId_ != 0) Q_EMIT qtyChosen(lineId_, qty);
    });
}

// Overwrites all that the tile shows, so a tile can be handed another line at any refresh. The
// amount is passed in from the cart's pricing and not worked out from price and quantity here.
void CartLineTile::setLine(const CartLine& line, Money amount, int position) {
    lineId_ = line.id;
    position_ = position;
    const Settings& settings = state_.data().settings;
    const Currency& currency = settings.currency;
    // The line must have a product; it is dereferenced without a check.
    const Product& product = *line.product;
    name_->setText(product.name);

    // A loose line is priced per unit whatever the product's own unit is. A unit of "pc" is left
    // off, so such a price stands alone, while the others read as price, slash, translated unit.
    const QString unit = line.loose ? QStringLiteral("unit") : product.unit;
    QStringList parts;
    parts << (unit == QLatin1String("pc")
                  ? moneyText(line.unitPrice, currency)
                  : moneyText(line.unitPrice, currency) + QStringLiteral(" / ") + translate(unit));
    const Discount& d = line.discount;
    if (d.percent != 0 || d.amount != 0) {
        // A positive percentage takes precedence over an amount: percent 10 shows "10%" even if
        // amount is set too.
        const QString n = d.percent > 0 ? formatQty(d.percent) + QStringLiteral("%") : moneyText(d.amount, currency);
        parts << translate(QStringLiteral("Discount: {n}"), {{QStringLiteral("n"), n}});
    }
    detail_->setText(parts.join(QStringLiteral(" · ")));
    stepper_->setQty(line.qty);
    amount_->setText(moneyText(amount, currency));
    // A new position can add or remove the separator line, which no label change would repaint.
    update();
}

void CartLineTile::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    // The first tile has no line above it, so separators appear only between tiles.
    if (position_ > 0) {
        p.setPen(QPen(withOpacity(currentTheme().outlineVariant, 0.8), 1));
        p.drawLine(16, 0, width() - 17, 0);
    }
    // The tint starts one pixel down to leave the separator its own colour.
    if (underMouse() || hasFocus()) p.fillRect(rect().adjusted(0, 1, 0, 0), withOpacity(currentTheme().onSurface, 0.04));
}

void CartLineTile::mousePressEvent(QMouseEvent* event) {
    // Remembers that the press began on this tile, so a release that started elsewhere does not
    // open the editor.
    pressed_ = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void CartLineTile::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the signal is emitted, because the handler opens the line editor and this
    // call may not return for a while.
    pressed_ = false;
    if (tap && lineId_ != 0) Q_EMIT editRequested(lineId_);
    else QFrame::mouseReleaseEvent(event);
}

// Gives keyboard users the same way into the line editor as a tap.
void CartLineTile::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && lineId_ != 0)
        Q_EMIT editRequested(lineId_);
    else QFrame::keyPressEvent(event);
}

// ---- CartPanel ----

CartPanel::CartPanel(AppState& state, std::function<void()> refocus, std::function<void()> afterSale,
                     QWidget* parent)
    : QWidget(parent), state_(state), refocus_(std::move(refocus)), afterSale_(std::move(afterSale)) {
    // The widgets are built from top to bottom with empty texts, then the signals are connected,
    // and the refresh at the end fills everything in. The panel keeps a reference to state, so
    // state must outlive it.
    setObjectName(QStringLiteral("cartPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: customer chip, held sales, More.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("cartHeader"));
    auto* hh = new QHBoxLayout(header);
    setStartEndMargins(hh, 12, 8, 8, 8);
    hh->setSpacing(4);
    customer_ = makeButton(ButtonVariant::Outlined, QString(), header);
    customer_->setObjectName(QStringLiteral("customerChip"));
    customer_->setIconSize(QSize(20, 20));
    customer_->setStyleSheet(QStringLiteral("QPushButton { padding: 0px 14px; border-radius: 18px; min-height: 36px; }"));
    hh->addWidget(customer_, 0, Qt::AlignVCenter);
    hh->addStretch(1);
    held_ = makeIconButton(QStringLiteral("pause_circle"), translate(QStringLiteral("Held sales")), header);
    held_->setObjectName(QStringLiteral("heldSales"));
    // Created as a child of the button, which then owns it; refreshHeader casts this pointer back
    // to CountBadge.
    heldBadge_ = new CountBadge(held_);
    hh->addWidget(held_);
    // The menu uses its button's parent as the place for its dialogs, which here is the header.
    menu_ = makeCartMenuButton(state_, header);
    hh->addWidget(menu_);
    column->addWidget(header);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(QStringLiteral("cartDivider"));
    column->addWidget(divider);

    // Prescription banner.
    auto* bannerBox = new QWidget(this);
    // The box around the banner is what gets hidden, so that its margins vanish along with the
    // banner.
    bannerBox_ = bannerBox;
    auto* bb = new QVBoxLayout(bannerBox);
    bb->setContentsMargins(12, 8, 12, 4);
    auto* banner = new RxBanner(bannerBox);
    banner_ = banner;
    banner->onTap = [this] { editPrescription(); };
    auto* bh = new QHBoxLayout(banner);
    bh->setContentsMargins(12, 10, 12, 10);
    bh->setSpacing(10);
    bannerIcon_ = iconLabel(QStringLiteral("medical_services"), 22, banner);
    bh->addWidget(bannerIcon_, 0, Qt::AlignVCenter);
    auto* bt = new QVBoxLayout();
    bt->setSpacing(2);
    bannerTitle_ = plainLabel(QString(), banner);
    bannerTitle_->setObjectName(QStringLiteral("rxTitle"));
    bannerTitle_->setFont(sized(bannerTitle_->font(), 14, 600));
    bannerTitle_->setWordWrap(true);
    bannerSubtitle_ = plainLabel(QString(), banner);
    bannerSubtitle_->setObjectName(QStringLiteral("rxSubtitle"));
    bannerSubtitle_->setWordWrap(true);
    bannerSubtitle_->setFont(sized(bannerSubtitle_->font(), 12));
    setMuted(bannerSubtitle_);
    bt->addWidget(bannerTitle_);
    bt->addWidget(bannerSubtitle_);
    bh->addLayout(bt, 1);
    bannerEdit_ = iconLabel(QStringLiteral("edit"), 20, banner);
    bh->addWidget(bannerEdit_, 0, Qt::AlignVCenter);
    // The labels cover most of the banner; letting the mouse through makes presses on them count
    // as taps on the banner itself.
    for (QLabel* l : {bannerIcon_, bannerTitle_, bannerSubtitle_, bannerEdit_})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    bb->addWidget(banner);
    column->addWidget(bannerBox);

    // Lines.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("cartLines"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);  // the lines are the Tab stops, not the list around them
    linesBox_ = new QWidget(scroll_);
    linesBox_->setObjectName(QStringLiteral("cartLinesBox"));
    linesBox_->setAutoFillBackground(false);
    linesLayout_ = new QVBoxLayout(linesBox_);
    linesLayout_->setContentsMargins(0, 4, 0, 4);
    linesLayout_->setSpacing(0);
    empty_ = new QLabel(translate(QStringLiteral("Scan or tap products to start a sale.")), linesBox_);
    empty_->setObjectName(QStringLiteral("cartEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    setMuted(empty_);
    linesLayout_->addWidget(empty_, 1);
    // This stretch must remain the last item of the layout: refreshLines inserts tiles ahead of
    // the hint and adjusts the stretch by its place at the end.
    linesLayout_->addStretch(0);
    scroll_->setWidget(linesBox_);
    scroll_->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);

    // Totals.
    auto* totals = new QFrame(this);
    totals->setObjectName(QStringLiteral("cartTotals"));
    auto* tv = new QVBoxLayout(totals);
    tv->setContentsMargins(16, 12, 16, 16);
    tv->setSpacing(6);
    // These captions never change after this, so they are not kept as members. The tax caption is,
    // because it depends on the tax mode.
    QLabel* subtotalLabel;
    QLabel* discountsLabel;
    QLabel* totalLabel;
    tv->addWidget(totalsRow(subtotalLabel, subtotal_, translate(QStringLiteral("Subtotal")), totals));
    discountsRow_ = totalsRow(discountsLabel, discounts_, translate(QStringLiteral("Discounts")), totals);
    tv->addWidget(discountsRow_);
    taxRow_ = totalsRow(taxLabel_, tax_, QString(), totals);
    tv->addWidget(taxRow_);
    QWidget* totalRow = totalsRow(totalLabel, total_, translate(QStringLiteral("Total")), totals);
    for (QLabel* l : {totalLabel, total_}) l->setFont(sized(l->font(), 20, 800));
    tv->addWidget(totalRow);
    subtotal_->setObjectName(QStringLiteral("subtotal"));
    discounts_->setObjectName(QStringLiteral("discounts"));
    tax_->setObjectName(QStringLiteral("tax"));
    taxLabel_->setObjectName(QStringLiteral("taxLabel"));
    total_->setObjectName(QStringLiteral("total"));
    tv->addSpacing(6);
    // Icon and label centred together in either direction.
    pay_ = makeButton(ButtonVariant::Filled, QString(), totals);
    pay_->setObjectName(QStringLiteral("pay"));
    // The button's own text is empty, the visible word being a separate label, so assistive tools
    // need the name set here.
    pay_->setAccessibleName(translate(QStringLiteral("Pay")));
    pay_->setFixedHeight(56);
    pay_->setStyleSheet(QStringLiteral("QPushButton { border-radius: 14px; }"));
    auto* ph = new QHBoxLayout(pay_);
    ph->setContentsMargins(12, 0, 12, 0);
    ph->setSpacing(8);
    payIcon_ = iconLabel(QStringLiteral("payments"), 24, pay_);
    payLabel_ = new QLabel(translate(QStringLiteral("Pay")), pay_);
    payLabel_->setObjectName(QStringLiteral("payLabel"));
    payLabel_->setFont(sized(payLabel_->font(), 18, 700));
    ph->addStretch(1);
    ph->addWidget(payIcon_);
    ph->addWidget(payLabel_);
    ph->addStretch(1);
    // Without this the icon and label would take the clicks meant for the button.
    for (QLabel* l : {payIcon_, payLabel_}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    tv->addWidget(pay_);
    column->addWidget(totals);
    // Lets the panel draw the border in its eventFilter without a subclass for this frame.
    totals->installEventFilter(this);

    connect(customer_, &QPushButton::clicked, this, &CartPanel::chooseCustomer);
    connect(held_, &QPushButton::clicked, this, &CartPanel::openHeldSales);
    // Runs after the menu's own handler (and whatever dialog it opened) has finished.
    connect(menu_, &QPushButton::clicked, this, &CartPanel::runRefocus);
    connect(pay_, &QPushButton::clicked, this, &CartPanel::checkout);
    // This connection is why the handlers below change the state and never refresh by hand.
    connect(&state_, &AppState::changed, this, &CartPanel::refresh);

    refreshIcons();
    // The panel must show the present cart at once, not wait for the next change.
    refresh();
}

void CartPanel::refresh() {
    refreshHeader();
    refreshBanner();
    // Priced once; lines and sums show only what the pricing gave.
    const CartTotals totals = state_.cartTotals();
    refreshLines(totals);
    refreshTotals(totals);
}

void CartPanel::refreshHeader() {
    const Cart& cart = state_.cart();
    if (cart.customer) {
        // A long name is cut with an ellipsis at 180 pixels so that it cannot push the header's
        // buttons out; the tooltip carries it in full.
        customer_->setText(customer_->fontMetrics().elidedText(cart.customer->name, Qt::ElideRight, 180));
        customer_->setToolTip(cart.customer->name);
    } else {
        customer_->setText(translate(QStringLiteral("Add customer")));
        customer_->setToolTip(QString());
    }
    customer_->setIcon(glyphIcon(cart.customer ? QStringLiteral("person") : QStringLiteral("person_add"),
                                 currentTheme().primary));
    const int held = int(state_.data().held.size());
    // With nothing held the button is disabled, and the badge hides itself for the same count.
    held_->setEnabled(held > 0);
    static_cast<CountBadge*>(heldBadge_)->setCount(held);
}

void CartPanel::refreshBanner() {
    const Cart& cart = state_.cart();
    // The banner depends on the cart's lines, so it comes and goes as prescription-only products
    // are added and removed.
    const bool show = hasRxOnly(cart);
    bannerBox_->setVisible(show);
    if (!show) return;
    const StatusColors colors = statusColors(this);
    // The patient's name decides. A prescription with just a doctor and a number still shows the
    // warning colour and the "Prescription needed" text.
    const bool named = cart.rx && !cart.rx->patient.isEmpty();
    const QColor color = named ? colors.good : colors.warn;
    static_cast<RxBanner*>(banner_)->setColor(color);
    banner_->setProperty("good", named);
    bannerIcon_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(color)));
    bannerEdit_->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(currentTheme().onSurfaceVariant)));
    if (named) {
        bannerTitle_->setText(translate(QStringLiteral("Prescription: {patient}"),
                                        {{QStringLiteral("patient"), cart.rx->patient}}));
        QStringList parts;
        if (!cart.rx->doctor.isEmpty()) parts << cart.rx->doctor;
        if (!cart.rx->number.isEmpty()) parts << cart.rx->number;
        bannerSubtitle_->setText(parts.join(QStringLiteral(" · ")));
        // With neither doctor nor number the subtitle is hidden, so that it leaves no blank line.
        bannerSubtitle_->setVisible(!parts.isEmpty());
    } else {
        bannerTitle_->setText(translate(QStringLiteral("Prescription needed")));
        bannerSubtitle_->setText(translate(QStringLiteral("This sale has prescription-only medicine.")));
        bannerSubtitle_->setVisible(true);
    }
}

// Matches tiles to lines by position: tile i shows line i. With three lines, removing the first
// drops the third tile and gives the first two the remaining lines. The totals must come from this
// same cart, since lineAmounts is indexed by line position.
void CartPanel::refreshLines(const CartTotals& totals) {
    const Cart& cart = state_.cart();
    // Taken before any tile is added or dropped, so the later comparisons hold only when the list
    // has grown.
    const size_t before = tiles_.size();
    while (tiles_.size() > cart.lines.size()) {
        // Later: the tile's own stepper may be the one whose click removed its line.
        CartLineTile* gone = tiles_.back();
        tiles_.pop_back();
        linesLayout_->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    for (size_t i = 0; i < cart.lines.size(); ++i) {
        if (i == tiles_.size()) {
            auto* tile = new CartLineTile(state_, linesBox_);
            connect(tile, &CartLineTile::editRequested, this, &CartPanel::editLine);
            // The tile passes its line's id, so the right line is changed even though tiles are
            // shared out by position.
            connect(tile, &CartLineTile::qtyChosen, this, [this](CartLineId lineId, double qty) {
                state_.setLineQty(lineId, qty);
                runRefocus();
            });
            // Tiles fill the layout's slots from 0 on, so index i lands right after the last tile
            // and before the hint and the closing stretch.
            linesLayout_->insertWidget(int(i), tile);
            tiles_.push_back(tile);
        }
        tiles_[i]->setLine(cart.lines[i], totals.lineAmounts[i], int(i));
    }
    if (tiles_.size() > before) {
        // New tiles are shown and placed now rather than by the layout's queued show: shown
        // later, a tile gets its first resize while the window paints, and what that changes
        // asks for a second frame of the whole panel.
        for (size_t i = before; i < tiles_.size(); ++i) tiles_[i]->setVisible(true);
        linesLayout_->activate();
    }
    empty_->setVisible(cart.lines.empty());
    // With lines, the closing stretch takes the spare height and the tiles stay packed at the top.
    // Without lines it is 0, and the hint gets the whole height to centre itself in.
    linesLayout_->setStretch(linesLayout_->count() - 1, cart.lines.empty() ? 0 : 1);
    // A line just added (a scan, a tap) comes into view at the foot of the list.
    if (tiles_.size() > before) {
        // Delayed until control returns to the event loop, so the scroll bar's range can take in
        // the new tile first. Going from 2 lines to 3 scrolls; a changed quantity leaves the list
        // where it is.
        QPointer<QScrollArea> scroll = scroll_;
        QTimer::singleShot(0, this, [scroll] {
            if (scroll) scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        });
    }
}

void CartPanel::refreshTotals(const CartTotals& totals) {
    const Settings& settings = state_.data().settings;
    const Currency& c = settings.currency;
    subtotal_->setText(moneyText(totals.subtotal, c));
    // A sum of zero hides its row; the text is set regardless, ready for when the row shows again.
    discountsRow_->setVisible(totals.discounts != 0);
    // The minus is put in front of a discount kept as a positive sum, and the left-to-right form
    // keeps it there in right-to-left languages.
    discounts_->setText(leftToRightText(QStringLiteral("-") + formatMoney(totals.discounts, c)));
    taxRow_->setVisible(totals.tax != 0);
    taxLabel_->setText(settings.taxMode == TaxMode::inclusive ? translate(QStringLiteral("Tax included"))
                                                              : translate(QStringLiteral("Tax")));
    tax_->setText(moneyText(totals.tax, c));
    total_->setText(moneyText(totals.total, c));
    // An empty cart cannot be paid; checkout makes the same test itself.
    pay_->setEnabled(!state_.cart().lines.empty());
    // The labels are separate widgets with their own style sheet, so the faded ink of a disabled
    // button has to be given to them here.
    const QColor ink = pay_->isEnabled() ? currentTheme().onPrimary : withOpacity(currentTheme().onSurface, 0.38);
    const QString sheet = QStringLiteral("color: %1; background: transparent;").arg(cssColor(ink));
    // Setting a style sheet makes Qt restyle the label even if the text is the same, and this runs
    // at each cart change.
    for (QLabel* l : {payIcon_, payLabel_})
        if (l->styleSheet() != sheet) l->setStyleSheet(sheet);
}

void CartPanel::refreshIcons() {
    const Theme& theme = currentTheme();
    customer_->setIcon(glyphIcon(state_.cart().customer ? QStringLiteral("person") : QStringLiteral("person_add"),
                                 theme.primary));
}

void CartPanel::runRefocus() {
    // Calling an empty std::function throws, so a panel made without a callback skips it.
    if (refocus_) refocus_();
}

void CartPanel::checkout() {
    // The checkout's dialogs keep the event loop running, so busy_ stops a second checkout from
    // starting on top of the first.
    if (busy_ || state_.cart().lines.empty()) return;
    busy_ = true;
    // Tells, after the dialogs have closed, whether this panel was deleted in the meantime;
    // without it the reset of busy_ could write to freed memory.
    QPointer<CartPanel> self(this);
    // Copies: the panel (and its members) may be gone when the checkout's dialogs close.
    calvera::checkout(this, state_, std::function<void()>(afterSale_), std::function<void()>(refocus_));
    if (self) busy_ = false;
}

void CartPanel::chooseCustomer() {
    // The picker may stay open for long. If the panel is gone when it returns, its members, the
    // refocus callback among them, must not be touched.
    QPointer<CartPanel> self(this);
    calvera::chooseCustomer(this, state_);
    if (self) runRefocus();
}

void CartPanel::openHeldSales() {
    QPointer<CartPanel> self(this);
    showHeldSales(this, state_);
    if (self) runRefocus();
}

void CartPanel::editPrescription() {
    QPointer<CartPanel> self(this);
    showPrescriptionDialog(this, state_);
    // Refocus runs however the dialog ended; any change to the prescription shows through the
    // state's changed signal.
    if (self) runRefocus();
}

void CartPanel::editLine(CartLineId lineId) {
    // A line that has left the cart since the tile was last filled opens no editor.
    if (!findLine(state_.cart(), lineId)) return;
    QPointer<CartPanel> self(this);
    showLineEditor(this, state_, lineId);
    if (self) runRefocus();
}

void CartPanel::changeEvent(QEvent* event) {
    // Icons and style sheets have the old theme's colours written into them, so they are made
    // again. The tiles' separators and tints read the theme as they paint and need nothing here.
    if (event->type() == QEvent::PaletteChange) {
        refreshIcons();
        refreshBanner();
        refreshTotals(state_.cartTotals());
    }
    QWidget::changeEvent(event);
}

bool CartPanel::eventFilter(QObject* watched, QEvent* event) {
    // The totals block's top border, in the theme's divider colour.
    if (event->type() == QEvent::Paint) {
        // The filter is installed on the totals frame alone, so watched is a QWidget and the cast
        // holds.
        auto* w = static_cast<QWidget*>(watched);
        QPainter p(w);
        p.setPen(QPen(currentTheme().outlineVariant, 1));
        p.drawLine(0, 0, w->width(), 0);
    }
    // The event is not consumed, so the frame still does its own painting after the line is drawn.
    return QWidget::eventFilter(watched, event);
}

}  // namespace calvera
