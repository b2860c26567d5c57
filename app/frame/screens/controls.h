#pragma once
// Small shared controls: buttons in the three variants, plain-text labels, icon buttons,
// SectionTitle, ColorBadge, TitledCard and the radio rows of pickers.
// The theme's style sheet styles them through object names and the properties "variant" and "role".

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QString>

class QPainter;
class QPainterPath;

class QLineEdit;
class QPushButton;

namespace calvera {

enum class ButtonVariant { Filled, Outlined, Text };

// A push button with the property "variant" set to "filled", "outlined" or "text".
QPushButton* makeButton(ButtonVariant variant, const QString& text, QWidget* parent = nullptr);

// A checkable choice button (a chip or a segment) chosen or not: checked and "tonal" when chosen,
// unchecked and "outlined" otherwise; restyled at once when it is already styled.
void setChoiceChosen(QPushButton* button, bool chosen);

// A label that shows text as typed (never as rich text), for names and other outside texts,
// aligned to the start of the line (alignToStart).
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// A plainLabel named objectName whose text wraps onto more lines.
QLabel* wrappedLabel(const QString& text, const QString& objectName, QWidget* parent = nullptr);

// Keeps label's text at the start of the line of its layout direction (the right in a
// right-to-left layout), whatever the direction of the text itself: an English name in an Arabic
// interface starts at the right like the Arabic texts around it. Keeps the vertical alignment.
void alignToStart(QLabel* label);

// A round icon button (property "variant" = "icon") showing the icon of a ligature name of the
// icon font ("close"), with a tooltip and an accessible name.
QPushButton* makeIconButton(const QString& icon, const QString& tooltip, QWidget* parent = nullptr);

// Enter in field presses button while it is enabled: the last field of a form submits it.
void submitOnEnter(QLineEdit* field, QAbstractButton* button);

// Marks a label as secondary text (property "role" = "muted"), in the theme's muted colour.
void setMuted(QLabel* label);

// A button drawn by its own paintEvent that shows its focus ring only when the focus came from the
// keyboard (Tab), not from a click.
class PaintedButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    static constexpr int kCheckSize = 18;  // the check mark of a chosen chip or segment

    bool focusVisible() const { return hasFocus() && focusVisible_; }
    // The hover and press layer over shape: onSurface at 8 %, at 12 % while pressed.
    void paintStateLayer(QPainter& painter, const QPainterPath& shape, const QColor& onSurface) const;
    // The check mark of a chosen chip or segment in the icon font, centred in box.
    static void paintCheck(QPainter& painter, const QRect& box, const QColor& ink);
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool focusVisible_ = false;
};

// A title in bold on its own row: 8 of space above, 10 below, 4 at the sides.
class SectionTitle : public QLabel {
    Q_OBJECT
public:
    explicit SectionTitle(const QString& title, QWidget* parent = nullptr);
};

// A small pill with fully rounded ends: the text in the colour on the same colour at 12 % opacity.
class ColorBadge : public QWidget {
    Q_OBJECT
public:
    ColorBadge(const QString& text, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return text_; }
    QColor color() const { return color_; }
    void setText(const QString& text);
    void setColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    QColor color_;
};

// A card (property "role" = "card") holding a SectionTitle and, below it, the child stretched to the
// card's width.
class TitledCard : public QFrame {
    Q_OBJECT
public:
    TitledCard(const QString& title, QWidget* child, QWidget* parent = nullptr);

    SectionTitle* title() const { return title_; }
    QWidget* child() const { return child_; }

private:
    SectionTitle* title_;
    QWidget* child_;
};

// A choice row of a picker: a radio mark, the title and, when given, a second line. A click
// anywhere on the row chooses it (emits chosen).
class RadioRow : public QFrame {
    Q_OBJECT
public:
    RadioRow(const QString& title, const QString& subtitle, bool checked, QWidget* parent = nullptr);

    bool isChecked() const;
    QString title() const;
    QString subtitle() const;

Q_SIGNALS:
    void chosen();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* mark_;
    bool checked_;
    QLabel* title_;
    QLabel* subtitle_ = nullptr;
};

}  // namespace calvera
