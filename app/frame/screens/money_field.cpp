#include "frame/screens/money_field.h"

#include "frame/screens/form_controls.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

namespace calvera {

namespace {
constexpr int kAffixGap = 4;  // between the symbol and the typed text
constexpr int kEdgePadding = 2;  // inside the style's text area
}  // namespace

MoneyField::MoneyField(const Currency& currency, const QString& label, bool autofocus,
                       const QString& helperText, QWidget* parent)
    : QWidget(parent), currency_(currency), autofocus_(autofocus) {
    setObjectName(QStringLiteral("moneyField"));
    edit_ = new QLineEdit;
    edit_->setObjectName(QStringLiteral("moneyEdit"));
    edit_->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhNoPredictiveText);
    edit_->setMinimumHeight(48);
    const FieldColumn field = layOutField(this, label, edit_, helperText);
    label_ = field.label;
    helper_ = field.helper;

    // The symbol sits inside the field's frame, before or after the typed text.
    affix_ = plainLabel(currency.symbolAfter ? currency.symbol : currency.symbol + u' ', edit_);
    affix_->setObjectName(QStringLiteral("moneySymbol"));
    setMuted(affix_);
    affix_->setAttribute(Qt::WA_TransparentForMouseEvents);
    edit_->installEventFilter(this);

    connect(edit_, &QLineEdit::textChanged, this, &MoneyField::textChanged);
    connect(edit_, &QLineEdit::returnPressed, this, [this] { Q_EMIT submitted(edit_->text()); });
    placeAffix();
}

QString MoneyField::text() const { return edit_->text(); }

void MoneyField::setText(const QString& text) { edit_->setText(text); }

std::optional<Money> MoneyField::value() const { return parseMoney(edit_->text(), currency_); }

void MoneyField::placeAffix() {
    affix_->adjustSize();
    const int width = affix_->width();
    // The text area of the field as its style draws it, before our margin for the symbol.
    edit_->setTextMargins(0, 0, 0, 0);
    QStyleOptionFrame option;
    option.initFrom(edit_);
    option.rect = edit_->rect();
    option.lineWidth = edit_->hasFrame() ? edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit_) : 0;
    const QRect area = edit_->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit_);
    const bool rtl = edit_->layoutDirection() == Qt::RightToLeft;
    // The typed amount starts at the start of the line (by the symbol), whatever its own direction.
    edit_->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
    // "Before" is the left in a left-to-right layout and the right in a right-to-left one.
    const bool onLeft = currency_.symbolAfter == rtl;
    const int x = onLeft ? area.left() + kEdgePadding : area.right() + 1 - kEdgePadding - width;
    affix_->move(x, area.top() + (area.height() - affix_->height()) / 2);
    const int room = kEdgePadding + width + kAffixGap;
    if (onLeft)
        edit_->setTextMargins(room, 0, 0, 0);
    else
        edit_->setTextMargins(0, 0, room, 0);
}

bool MoneyField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && (event->type() == QEvent::Resize ||
                             event->type() == QEvent::LayoutDirectionChange ||
                             event->type() == QEvent::FontChange ||
                             event->type() == QEvent::StyleChange)) {
        placeAffix();
    }
    return QWidget::eventFilter(watched, event);
}

void MoneyField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (autofocus_) {
        autofocus_ = false;
        edit_->setFocus(Qt::OtherFocusReason);
        // A prefilled amount is replaced by what is typed, not added to.
        edit_->selectAll();
    }
}

}  // namespace calvera
