#pragma once
// Small form controls the sections share: focus on first show, the search field with its icon,
// buttons with an icon before their text, choice chips and labelled one-line fields.

#include "frame/screens/controls.h"

#include <QAbstractButton>
#include <QLayout>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace calvera {

// Gives widget the keyboard focus the first time it is shown (a panel's first field).
void focusWhenShown(QWidget* widget);

// A one-line field with an icon of the icon font at its start ("search").
class IconLineEdit : public QWidget {
    Q_OBJECT
public:
    IconLineEdit(const QString& icon, QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return edit_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeIcon();
    QLineEdit* edit_;
    QLabel* icon_;
};

// A button in the given variant with an icon of the icon font before its text, drawn in the
// button's text colour of the theme in force.
QPushButton* makeIconTextButton(ButtonVariant variant, const QString& icon, const QString& text,
                                QWidget* parent = nullptr);

// A choice chip: a rounded outlined label; when checked, filled in the secondary container
// colour with a check mark before the text. Its width leaves room for the mark either way.
// Checkable; put chips in an exclusive QButtonGroup.
class ChoiceChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChoiceChip(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

// The parts of a field laid out by layOutField.
struct FieldColumn {
    QVBoxLayout* column;
    QLabel* label;   // "fieldLabel"
    QLabel* helper;  // "fieldHelper"; null when there is no helper text
};

// Gives box (which has no layout yet) a column without margins, 4 apart, holding label above edit
// and, when helper is not empty, a muted helper text of 12 pixels below it that wraps. The label is
// the field's buddy and gives it its accessible name; box becomes the parent of all of them.
FieldColumn layOutField(QWidget* box, const QString& label, QLineEdit* edit, const QString& helper = {});

// A label above a one-line text field, in a box of their own (layOutField without a helper). The
// box takes the field.
QWidget* labelledField(const QString& label, QLineEdit* edit, QWidget* parent = nullptr);

// Adds to column a new one-line field 48 high named objectName, holding text, with label above it
// (a labelledField); gives the field.
QLineEdit* addFormField(QVBoxLayout* column, const QString& label, const QString& text,
                        const QString& objectName);

}  // namespace calvera
