#pragma once
// Small widgets of the account screens: the search field with its icon, buttons with an icon
// before their text, choice chips, labelled form fields and the row menu.

#include "frame/screens/controls.h"

#include <QAbstractButton>
#include <QLayout>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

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

// Adds a label above a one-line text field to column; gives the field.
QLineEdit* addFormField(QVBoxLayout* column, const QString& label, const QString& text,
                        const QString& objectName);

// What an entry of an account's row menu does.
enum class RowAction { Pay, Edit, Delete };

// One entry of a row menu: its translated label and the action it stands for.
struct MenuItem {
    QString label;
    RowAction action;
};

// Shows the menu under globalAnchor, inside the window of parent, and waits for the choice: the
// chosen item's action, or nothing when the menu was closed without one.
std::optional<RowAction> execRowMenu(QWidget* parent, const QRect& globalAnchor, const std::vector<MenuItem>& items);

}  // namespace calvera
