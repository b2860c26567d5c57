/*
 * Form widgets drawn in the current theme: a line edit with an icon inside, buttons with a glyph
 * icon, a choice chip and labelled fields. Small event filters keep them right after creation: one
 * gives focus at the first show, others place or redraw an icon when size, style or scale changes.
 * The filters are owned by the widget they watch, or are the widget's own wrapper, so callers have
 * nothing to release. The field helpers build on each other, from addFormField through
 * labelledField to layOutField.
 */
#include "frame/screens/form_controls.h"

#include "frame/title_bar/fonts.h"
#include "frame/screens/theme.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

namespace calvera {

// ---- focus ----

namespace {

// Works once: the first Show event moves the focus, then the filter removes itself. As a child of
// the widget it also goes away with a widget that is never shown.
class FocusOnShow : public QObject {
public:
    explicit FocusOnShow(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* widget = static_cast<QWidget*>(watched);
            widget->removeEventFilter(this);
            widget->setFocus(Qt::OtherFocusReason);
            // Deletion is deferred because this object is still running its own event handler.
            deleteLater();
        }
        return false;
    }
};

}  // namespace

void focusWhenShown(QWidget* widget) { new FocusOnShow(widget); }

// ---- field with an icon ----

namespace {
constexpr int kIconSize = 20;
constexpr int kIconGap = 8;
}  // namespace

IconLineEdit::IconLineEdit(const QString& icon, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    edit_ = new QLineEdit(this);
    edit_->setMinimumHeight(48);
    layout->addWidget(edit_);
    // The icon is a child of the edit, so it lies on top of it and moves along with it.
    icon_ = iconLabel(icon, kIconSize, edit_);
    setMuted(icon_);
    // Clicks on the icon reach the edit beneath and place the cursor as usual.
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Installed only once icon_ exists, since the filter leads to placeIcon, which moves it.
    edit_->installEventFilter(this);
    // Focus given to the wrapper, by focusWhenShown for instance, lands in the edit.
    setFocusProxy(edit_);
    placeIcon();
}

// Asks the style where the text area lies, puts the icon at its leading end and reserves 20 + 8 =
// 28 px there through the text margin, so typed text starts after the icon.
void IconLineEdit::placeIcon() {
    edit_->setTextMargins(0, 0, 0, 0);
    QStyleOptionFrame option;
    option.initFrom(edit_);
    option.rect = edit_->rect();
    option.lineWidth = edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit_);
    const QRect area = edit_->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit_);
    const bool rtl = edit_->layoutDirection() == Qt::RightToLeft;
    // QRect::right() is the last pixel inside, hence the + 1: an area from 10 that is 180 wide
    // ends at 189, and the icon starts at 170.
    const int x = rtl ? area.right() + 1 - kIconSize : area.left();
    icon_->move(x, area.top() + (area.height() - kIconSize) / 2);
    const int room = kIconSize + kIconGap;
    // Text margins are physical left and right and do not follow the layout direction, so the side
    // is chosen here.
    if (rtl)
        edit_->setTextMargins(0, 0, room, 0);
    else
        edit_->setTextMargins(room, 0, 0, 0);
}

// Only watches: the edit still handles the event itself. On a resize its rect already has the new
// size.
bool IconLineEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange ||
         event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)) {
        placeIcon();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- button with an icon ----

namespace {

QColor iconColorOf(const QPushButton* button) {
    const Theme& theme = currentTheme();
    // Disabled comes first, whatever the variant. Otherwise only "filled" takes the colour meant
    // for a primary background.
    if (!button->isEnabled()) return withOpacity(theme.onSurface, 0.38);
    return button->property("variant").toString() == QLatin1String("filled") ? theme.onPrimary
                                                                              : theme.primary;
}

QIcon glyphIcon(const QString& name, const QColor& color, int size, qreal ratio) {
    // The pixmap is made in device pixels and then given its ratio, so drawing goes on in logical
    // units: size 18 at ratio 2 is 36 x 36 pixels, and the glyph stays sharp.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(iconFont(size));
    painter.setPen(color);
    // The glyph is picked by drawing its name as text in the icon font.
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, name);
    return QIcon(pixmap);
}

// Redraws the button's icon whenever the theme, the state or the scale changes.
class GlyphIconUpdater : public QObject {
public:
    GlyphIconUpdater(QPushButton* button, QString name) : QObject(button), name_(std::move(name)) {
        button->installEventFilter(this);
        refresh(button);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::StyleChange:
            case QEvent::PaletteChange:
            case QEvent::EnabledChange:
            case QEvent::Show:
            case QEvent::ScreenChangeInternal:
                // The cast holds because the filter is installed on the button alone.
                refresh(static_cast<QPushButton*>(watched));
                break;
            default:
                break;
        }
        return false;
    }

private:
    void refresh(QPushButton* button) {
        const QColor color = iconColorOf(button);
        const qreal ratio = button->devicePixelRatioF();
        // Many of these events change neither colour nor scale, and then the icon is not drawn
        // again.
        if (color == color_ && ratio == ratio_) return;
        color_ = color;
        ratio_ = ratio;
        button->setIcon(glyphIcon(name_, color, 18, ratio));
    }

    QString name_;
    QColor color_;
    // No screen has the ratio 0, so the first refresh always draws the icon.
    qreal ratio_ = 0;
};

}  // namespace

QPushButton* makeIconTextButton(ButtonVariant variant, const QString& icon, const QString& text,
                                QWidget* parent) {
    QPushButton* button = makeButton(variant, text, parent);
    button->setIconSize(QSize(18, 18));
    new GlyphIconUpdater(button, icon);
    return button;
}

// ---- choice chip ----

namespace {
constexpr int kChipHeight = 32;
constexpr int kChipPadding = 16;
constexpr int kCheckSize = 18;
constexpr int kCheckGap = 8;
}  // namespace

ChoiceChip::ChoiceChip(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont f = font();
    f.setWeight(QFont::Medium);
    setFont(f);
}

QSize ChoiceChip::sizeHint() const {
    // Room for the check mark whether it shows or not (it takes part of the padding): choosing a
    // chip never moves the controls after it.
    const QFontMetrics fm(font());
    // The 8 is the part of the padding the check mark uses. A 60 px label gives 60 + 32 + 18 + 8 -
    // 8 = 110 px. Checked, the text starts at 8 + 18 + 8 = 34 and keeps 16 px after it, which
    // leaves exactly 60.
    const int width = fm.horizontalAdvance(text()) + 2 * kChipPadding + kCheckSize + kCheckGap - 8;
    return {width, kChipHeight};
}

void ChoiceChip::changeEvent(QEvent* event) {
    // The chip's size is fixed to its hint, so the layout must be told when a new font changes the
    // text width.
    if (event->type() == QEvent::FontChange) updateGeometry();
    QAbstractButton::changeEvent(event);
}

void ChoiceChip::paintEvent(QPaintEvent*) {
    const Theme& theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    QColor ink = theme.onSurfaceVariant;
    if (isChecked()) {
        painter.fillPath(path, theme.secondaryContainer);
        ink = theme.onSecondaryContainer;
    } else {
        painter.setPen(QPen(theme.outline, 1));
        painter.drawPath(path);
    }
    // Pressed wins over hovered: 12 % of the ink colour against 8 %.
    if (underMouse() || isDown()) painter.fillPath(path, withOpacity(ink, isDown() ? 0.12 : 0.08));
    if (hasFocus()) {
        painter.setPen(QPen(theme.primary, 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    // Comes after the state tint, so being disabled fades only the check mark and the text.
    if (!isEnabled()) ink = withOpacity(theme.onSurface, 0.38);

    // Unchecked, the text stands in the middle of the whole chip.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRect content = rect().adjusted(kChipPadding, 0, -kChipPadding, 0);
    if (isChecked()) {
        const int start = kChipPadding - 8;
        QRect check(rtl ? width() - start - kCheckSize : start, (height() - kCheckSize) / 2, kCheckSize,
                    kCheckSize);
        painter.setFont(iconFont(kCheckSize));
        painter.setPen(ink);
        painter.drawText(check, Qt::AlignCenter, QStringLiteral("check"));
        if (rtl)
            content.setRight(check.left() - kCheckGap);
        else
            content.setLeft(check.right() + 1 + kCheckGap);
    }
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ---- form fields ----

FieldColumn layOutField(QWidget* box, const QString& label, QLineEdit* edit, const QString& helper) {
    // Installs the layout on box, so box must not have one yet. The helper pointer stays null when
    // there is no helper text.
    FieldColumn field{new QVBoxLayout(box), nullptr, nullptr};
    field.column->setContentsMargins(0, 0, 0, 0);
    field.column->setSpacing(4);
    field.label = plainLabel(label, box);
    field.label->setObjectName(QStringLiteral("fieldLabel"));
    // Ties the label to the edit, so a mnemonic in the label would move the focus there.
    field.label->setBuddy(edit);
    field.column->addWidget(field.label);
    // An edit already in the box is left alone, since setParent hides a widget even when the
    // parent stays the same.
    if (edit->parentWidget() != box) edit->setParent(box);
    edit->setAccessibleName(label);
    field.column->addWidget(edit);
    if (!helper.isEmpty()) {
        field.helper = plainLabel(helper, box);
        field.helper->setObjectName(QStringLiteral("fieldHelper"));
        field.helper->setWordWrap(true);
        setMuted(field.helper);
        QFont f = field.helper->font();
        f.setPixelSize(12);
        field.helper->setFont(f);
        field.column->addWidget(field.helper);
    }
    return field;
}

QWidget* labelledField(const QString& label, QLineEdit* edit, QWidget* parent) {
    auto* box = new QWidget(parent);
    layOutField(box, label, edit);
    return box;
}

QLineEdit* addFormField(QVBoxLayout* column, const QString& label, const QString& text,
                        const QString& objectName) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(objectName);
    edit->setMinimumHeight(48);
    // The box has no parent until the column takes it in; the edit returned belongs to that box
    // and not to the caller.
    column->addWidget(labelledField(label, edit));
    return edit;
}

}  // namespace calvera
