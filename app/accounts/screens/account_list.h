#pragma once
// The list of customer or supplier accounts: a model of display rows, a delegate that paints
// each row as a card (name, contact line, balance badge, row menu icon) and a view that asks for
// the row menu when a card is clicked or its key is pressed. Painting rows rather than building a
// widget per row keeps lists of thousands of accounts fast.

#include "frame/screens/card_list.h"
#include "frame/screens/row_list_model.h"

#include <vector>

namespace calvera {

// The meaning of a balance badge; the colour comes from the theme in force when it is painted.
enum class BadgeTone { None, Warn, Good };

struct AccountRow {
    QString id;
    QString name;
    QString subtitle;  // the phone and email that are not empty, joined by " · "
    QString badge;     // empty: no badge
    BadgeTone tone = BadgeTone::None;

    bool operator==(const AccountRow&) const = default;
};

// The phone and the email that are not empty, joined by " · ".
QString contactLine(const QString& phone, const QString& email);

// The row of an account before its badge: its id, its name and its contact line.
AccountRow accountRow(const QString& id, const QString& name, const QString& phone, const QString& email);

class AccountListModel : public RowListModel<AccountRow> {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, SubtitleRole, BadgeRole, ToneRole };

    using RowListModel::RowListModel;

    // Replaces the rows; when the same accounts stand in the same order only the changed rows are
    // updated, so the view keeps its place and its current row. True when the model was reset.
    bool setRows(std::vector<AccountRow> rows);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

class AccountRowDelegate : public CardRowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 80;  // a card of 72 and 8 between cards

    explicit AccountRowDelegate(QObject* parent = nullptr) : CardRowDelegate(kRowHeight, parent) {}

    // Where the row menu icon of a row stands, for the row's rectangle and direction.
    static QRect menuRect(const QRect& itemRect, Qt::LayoutDirection direction);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class AccountListView : public CardListView {
    Q_OBJECT
public:
    explicit AccountListView(QWidget* parent = nullptr);

    // The row's menu icon in global coordinates: its menu opens under it.
    QRect menuAnchor(int row) const;

Q_SIGNALS:
    // A card was clicked, or Enter, Space or the menu key was pressed on the current row.
    void menuRequested(int row, const QRect& globalAnchor);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace calvera
