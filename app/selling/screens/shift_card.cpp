/*
 * Draws the cash-drawer card and keeps it in step with the shift in AppState. refresh reads the
 * current shift and derives from it the icon's colour, both texts and which buttons can be seen;
 * it runs once at the end of the constructor and again at each AppState::changed. A button press
 * opens a panel that blocks until it closes, and the card can be destroyed in that time, so each
 * handler watches the card through a QPointer before it touches a member again.
 */
#include "selling/screens/shift_card.h"

#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"
#include "selling/screens/shift_panels.h"
#include "selling/shift_rules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace calvera {

// The point-of-sale icon on a rounded square, both in the state's colour (the square at 12 %).
class ShiftIconBox : public QWidget {
public:
    explicit ShiftIconBox(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("shiftIcon"));
        setFixedSize(44, 44);
    }
    void setOpen(bool open) {
        open_ = open;
        // The colour is not kept here: paintEvent derives it from open_ and the theme, so a
        // repaint is all that is needed.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor color = open_ ? statusColors(this).good : currentTheme().onSurfaceVariant;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a pen the square has no outline; the pen set further down is for the icon, which
        // is drawn as text.
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(color, 0.12));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        painter.setPen(color);
        painter.setFont(iconFont(24));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("point_of_sale"));
    }

private:
    bool open_ = false;
};

ShiftCard::ShiftCard(AppState& state, std::function<void()> onChanged, QWidget* parent)
    : QFrame(parent), state_(state), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("shiftCard"));
    setProperty("role", QStringLiteral("card"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    icon_ = new ShiftIconBox(this);
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainLabel(QString(), this);
    title_->setObjectName(QStringLiteral("shiftTitle"));
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setWordWrap(true);
    subtitle_ = plainLabel(QString(), this);
    subtitle_->setObjectName(QStringLiteral("shiftSubtitle"));
    subtitle_->setWordWrap(true);
    setMuted(subtitle_);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);

    open_ = makeButton(ButtonVariant::Filled, QString(), this);
    open_->setObjectName(QStringLiteral("openShift"));
    pay_ = makeButton(ButtonVariant::Outlined, QString(), this);
    pay_->setObjectName(QStringLiteral("payInOut"));
    close_ = makeButton(ButtonVariant::Filled, QString(), this);
    close_->setObjectName(QStringLiteral("closeShift"));
    // The open button takes the last place, but it never shows beside the other two: refresh shows
    // either it or the pair.
    for (QPushButton* b : {pay_, close_, open_}) row->addWidget(b, 0, Qt::AlignVCenter);
    connect(open_, &QPushButton::clicked, this, &ShiftCard::openShift);
    connect(pay_, &QPushButton::clicked, this, &ShiftCard::payInOut);
    connect(close_, &QPushButton::clicked, this, &ShiftCard::closeShift);

    connect(&state_, &AppState::changed, this, &ShiftCard::refresh);
    // The labels and buttons were made with empty texts, so the first refresh has to come after
    // all of them exist.
    refresh();
}

void ShiftCard::refresh() {
    const Shift* shift = state_.data().currentShift();
    icon_->setOpen(shift != nullptr);
    open_->setText(translate(QStringLiteral("Open shift")));
    pay_->setText(translate(QStringLiteral("Pay in/out")));
    close_->setText(translate(QStringLiteral("Close shift")));
    open_->setVisible(!shift);
    pay_->setVisible(shift != nullptr);
    close_->setVisible(shift != nullptr);
    // Without a shift there is nothing to sum up, and the lines below dereference shift.
    if (!shift) {
        title_->setText(translate(QStringLiteral("Cash drawer closed")));
        subtitle_->setText(translate(QStringLiteral("Open a shift to track the cash in your drawer.")));
        return;
    }
    const ShiftSummary sum = state_.operations().shiftSummary(*shift);
    title_->setText(translate(QStringLiteral("Drawer open since {n}"), {{QStringLiteral("n"), formatTime(shift->openedAt)}}));
    subtitle_->setText(translate(QStringLiteral("Expected in drawer: {n} · {salesCount} sales"),
                                 {{QStringLiteral("n"), moneyText(sum.expected, state_.data().settings.currency)},
                                  {QStringLiteral("salesCount"), QString::number(sum.salesCount)}}));
}

void ShiftCard::openShift() {
    QPointer<ShiftCard> self(this);
    showOpenShift(this, state_);
    // self is tested first because onChanged_ is itself a member of the card, gone if the card was
    // destroyed while the panel was open.
    if (self && onChanged_) onChanged_();
}

void ShiftCard::payInOut() {
    QPointer<ShiftCard> self(this);
    showPayInOut(this, state_);
    if (self && onChanged_) onChanged_();
}

void ShiftCard::closeShift() {
    QPointer<ShiftCard> self(this);
    const std::optional<ShiftSummary> closed = showCloseShift(this, state_);
    if (!self) return;
    if (onChanged_) onChanged_();
    // onChanged_ can rebuild the page and destroy this card, so self is tested a second time
    // before state_ is read and the snack is placed. A panel left without closing the shift leaves
    // closed empty, and no message shows.
    if (!closed || !self) return;
    const ClosingMessage m = closingMessage(*closed, state_.data().settings.currency);
    showSnack(self, translate(m.text, m.args), m.error);
}

}  // namespace calvera
