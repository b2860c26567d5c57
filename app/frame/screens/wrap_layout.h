#pragma once
// WrapLayout: items in rows, in their order, wrapping onto a further row when the next one does not
// fit. Items are spacing() apart across and between rows, none wider than the line; hidden items
// take no room. The contents margins surround the rows.

#include <QLayout>
#include <QList>

namespace calvera {

class WrapLayout : public QLayout {
public:
    // What sizeHint() asks for: the minimum size, or one row holding all the items.
    enum class Hint { Minimum, OneRow };

    // align places the rows: Qt::AlignLeading (the start of the line) or Qt::AlignTrailing (its
    // end), mirrored in a right-to-left layout; with Qt::AlignTop or Qt::AlignVCenter for the items
    // within a row's height. Starts with no contents margins.
    WrapLayout(QWidget* parent, Qt::Alignment align, int spacing, Hint hint = Hint::Minimum);
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int i) const override;
    QLayoutItem* takeAt(int i) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The widest and the tallest item's minimum, with the margins.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in rect (when apply is set) and gives the height they need there.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    Qt::Alignment align_;
    Hint hint_;
};

}  // namespace calvera
