/*
 * Builds the small widgets that screens share and gives them their behaviour. Much of their look
 * is not set here: the code puts object names and the properties "variant" and "role" on the
 * widgets, and the style sheet matches them. The badge, the radio mark and the helpers of
 * PaintedButton draw themselves instead, so a change to their state needs an explicit update(),
 * and a change to their size updateGeometry(). Labels are created with plain text and pass through
 * alignToStart, which follows later changes of the layout direction by an event filter.
 */
#include "frame/screens/controls.h"

#include <QFocusEvent>

#include "frame/title_bar/fonts.h"
#include "frame/screens/theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace calvera {

QPushButton* makeButton(ButtonVariant variant, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    const char* name = variant == ButtonVariant::Filled     ? "filled"
                       : variant == ButtonVariant::Outlined ? "outlined"
                                                            : "text";
    button->setProperty("variant", QString::fromLatin1(name));
    // Inside a dialog a push button is auto-default unless told otherwise, and Enter could press
    // it unasked. A caller that wants this turns it on again, as CloseGuard::ask does for its stay
    // button.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void submitOnEnter(QLineEdit* field, QAbstractButton* button) {
    // The button is the connection's context, so the connection ends with it; click() does nothing
    // while the button is disabled.
    QObject::connect(field, &QLineEdit::returnPressed, button, [button] { button->click(); });
}

void setChoiceChosen(QPushButton* button, bool chosen) {
    button->setChecked(chosen);
    const QString variant = chosen ? QStringLiteral("tonal") : QStringLiteral("outlined");
    // The checked state is set in any case, but the costly restyling is skipped when the variant
    // stays the same.
    if (button->property("variant").toString() == variant) return;
    button->setProperty("variant", variant);
    // A style sheet does not re-evaluate its property selectors when a property changes, so a
    // button already styled must be unpolished and polished again. One not yet styled picks up the
    // new value at its first polish.
    if (button->testAttribute(Qt::WA_WState_Polished)) {
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}

namespace {

void applyStartAlignment(QLabel* label) {
    const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
    const Qt::Alignment horizontal =
        label->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    // Without AlignAbsolute Qt would mirror the flag for right-to-left text, and the side chosen
    // from the label's direction could come out reversed.
    label->setAlignment(vertical | horizontal | Qt::AlignAbsolute);
}

// Re-applies the start alignment when the label's layout direction changes.
class StartAlignment : public QObject {
public:
    // Owned by the label it watches, so it needs no deletion of its own.
    explicit StartAlignment(QLabel* label) : QObject(label) { label->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange) {
            // The cast holds because the constructor installs the filter on a QLabel and nothing
            // else.
            applyStartAlignment(static_cast<QLabel*>(watched));
        }
        // The event is only observed; the label still handles it itself.
        return false;
    }
};

}  // namespace

void alignToStart(QLabel* label) {
    if (!label->findChild<StartAlignment*>(QString(), Qt::FindDirectChildrenOnly)) {
        new StartAlignment(label);
    }
    applyStartAlignment(label);
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // The format is set before the text, so that markup in a name is not taken for rich text even
    // for a moment.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    alignToStart(label);
    return label;
}

QLabel* wrappedLabel(const QString& text, const QString& objectName, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

QPushButton* makeIconButton(const QString& icon, const QString& tooltip, QWidget* parent) {
    auto* button = new QPushButton(icon, parent);
    button->setProperty("variant", QStringLiteral("icon"));
    button->setFont(iconFont(24));
    button->setToolTip(tooltip);
    // The button's text is the ligature name that the icon font turns into a picture, so assistive
    // tools need the readable name given separately.
    button->setAccessibleName(tooltip);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

namespace {

// The radio mark of a RadioRow: a ring in the muted colour, or in the primary colour with a dot
// when checked.
class RadioMark : public QWidget {
public:
    // Reads the row's own flag through a pointer instead of keeping a copy, so the two cannot
    // differ. The flag must live as long as the mark paints, and whoever changes it must call
    // update() on the mark.
    RadioMark(const bool* checked, QWidget* parent) : QWidget(parent), checked_(checked) {
        setFixedSize(24, 24);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = palette().color(*checked_ ? QPalette::Highlight : QPalette::PlaceholderText);
        // The ring is 24 - 3 - 3 = 18 across, leaving room for the outer half of the 2 wide pen;
        // the dot, 4 further in on each side, is 10 across.
        const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
        painter.setPen(QPen(color, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring);
        if (*checked_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(ring.adjusted(4, 4, -4, -4));
        }
    }

private:
    const bool* checked_;
};

}  // namespace

// Only sets the property and does not restyle, unlike setChoiceChosen, so call it before the label
// is first styled.
void setMuted(QLabel* label) { label->setProperty("role", QStringLiteral("muted")); }

SectionTitle::SectionTitle(const QString& title, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("sectionTitle"));
    setTextFormat(Qt::PlainText);
    setText(title);
    setWordWrap(true);
    QFont f = font();
    f.setWeight(QFont::Bold);
    setFont(f);
    setContentsMargins(4, 8, 4, 10);
    alignToStart(this);
}

ColorBadge::ColorBadge(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
    setObjectName(QStringLiteral("colorBadge"));
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    // The text is painted, not held by a label, so the accessible name must be set by hand and
    // kept in step in setText.
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ColorBadge::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    // The width follows the text, so the layout must ask for the size again; setColor needs only a
    // repaint.
    updateGeometry();
    update();
}

void ColorBadge::setColor(const QColor& color) {
    color_ = color;
    update();
}

QSize ColorBadge::sizeHint() const {
    const QFontMetrics fm(font());
    // The extra 16 and 6 are the insets of 8 and 3 on each side that paintEvent takes off again. A
    // text 30 wide in a font 14 high gives a badge of 46 by 20, whose ends have a radius of 10.
    return {fm.horizontalAdvance(text_) + 16, fm.height() + 6};
}

void ColorBadge::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

void ColorBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A copy is thinned for the background, so that color_ stays at full strength for the text.
    QColor fill = color_;
    fill.setAlphaF(0.12f);
    const QRectF box(rect());
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(path, fill);
    painter.setPen(color_);
    painter.setFont(font());
    painter.drawText(rect().adjusted(8, 3, -8, -3), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

TitledCard::TitledCard(const QString& title, QWidget* child, QWidget* parent)
    : QFrame(parent), title_(new SectionTitle(title, this)), child_(child) {
    setObjectName(QStringLiteral("titledCard"));
    setProperty("role", QStringLiteral("card"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 14);
    layout->setSpacing(0);
    layout->addWidget(title_);
    // Adding the child to the layout makes it a child of the card, which then owns it. A null
    // child leaves a card with only its title.
    if (child_) layout->addWidget(child_);
}

RadioRow::RadioRow(const QString& title, const QString& subtitle, bool checked, QWidget* parent)
    : QFrame(parent), checked_(checked) {
    setObjectName(QStringLiteral("radioRow"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);
    setAccessibleDescription(subtitle);
    // The row takes the click, so that a row is chosen as a whole.
    mark_ = new RadioMark(&checked_, this);
    row->addWidget(mark_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainLabel(title, this);
    title_->setWordWrap(true);
    texts->addWidget(title_);
    if (!subtitle.isEmpty()) {
        subtitle_ = plainLabel(subtitle, this);
        subtitle_->setObjectName(QStringLiteral("radioRowSubtitle"));
        subtitle_->setWordWrap(true);
        setMuted(subtitle_);
        texts->addWidget(subtitle_);
    }
    // The stretch gives the texts all the width the mark leaves, so long titles wrap as late as
    // possible.
    row->addLayout(texts, 1);
}

bool RadioRow::isChecked() const { return checked_; }
QString RadioRow::title() const { return title_->text(); }
// subtitle_ stays null when the row was made with an empty subtitle.
QString RadioRow::subtitle() const { return subtitle_ ? subtitle_->text() : QString(); }

void RadioRow::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the row and released outside does not choose it. Choosing only
    // ever sets the flag: a row already checked stays so and emits chosen again, and other rows
    // are not touched.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        checked_ = true;
        mark_->update();
        Q_EMIT chosen();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void RadioRow::keyPressEvent(QKeyEvent* event) {
    // Key_Return is the main key and Key_Enter the one on the keypad; both choose, as Space does.
    // Other keys go to the base class.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        checked_ = true;
        mark_->update();
        Q_EMIT chosen();
        return;
    }
    QFrame::keyPressEvent(event);
}

void PaintedButton::focusInEvent(QFocusEvent* event) {
    // Focus from a click or set by code has another reason, so it leaves the ring hidden.
    focusVisible_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void PaintedButton::paintStateLayer(QPainter& painter, const QPainterPath& shape,
                                    const QColor& onSurface) const {
    // Being pressed wins over hovering, and a button held down by the keyboard gets the layer even
    // with the mouse elsewhere.
    if (underMouse() || isDown()) painter.fillPath(shape, withOpacity(onSurface, isDown() ? 0.12 : 0.08));
}

void PaintedButton::paintCheck(QPainter& painter, const QRect& box, const QColor& ink) {
    painter.setPen(ink);
    painter.setFont(iconFont(kCheckSize));
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("check"));
}

void PaintedButton::focusOutEvent(QFocusEvent* event) {
    focusVisible_ = false;
    QAbstractButton::focusOutEvent(event);
}

}  // namespace calvera
