#pragma once
// StatTiles: figures in a grid of cards. Above 700 of width: 4 columns when the number of tiles is
// a multiple of 4, else 3; at 700 or less: 2. Tiles are 8 apart across and between rows.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace calvera {

struct StatTile {
    QString label;
    QString value;  // already formatted
    std::optional<QString> note;
    std::optional<QColor> color;  // of the value
};

class StatTiles : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNarrowWidth = 700;
    static constexpr int kGap = 8;

    explicit StatTiles(QList<StatTile> tiles, QWidget* parent = nullptr);

    // The number of columns for count tiles in width.
    static int columnsFor(int width, int count);

    void setTiles(QList<StatTile> tiles);
    const QList<StatTile>& tiles() const { return tiles_; }
    int columns() const { return columnsFor(width(), int(tiles_.size())); }
    // The card of each tile, in order.
    QList<QWidget*> tileWidgets() const { return cards_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild();
    // Places the cards for width (when apply is set) and gives the height they need.
    int arrange(int width, bool apply) const;

    QList<StatTile> tiles_;
    QList<QWidget*> cards_;
};

}  // namespace calvera
