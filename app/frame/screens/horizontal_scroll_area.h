#pragma once
// HorizontalScrollArea: a scroll area for one row of controls (a row of chips) that scrolls only
// sideways. An ordinary mouse wheel turned up or down scrolls the row sideways, so that controls
// beyond its edge are reachable without a horizontal wheel, and the row never scrolls up or down.

#include <QScrollArea>

namespace calvera {

class HorizontalScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit HorizontalScrollArea(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace calvera
