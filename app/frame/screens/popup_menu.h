#pragma once
// Where the menus that buttons and rows open stand: under what opened them and inside the window,
// on a small window as on a large screen, in both layout directions.

#include <QPoint>
#include <QRect>
#include <QSize>

class QAction;
class QMenu;
class QWidget;

namespace calvera {

// The top-left corner, in global coordinates, of a popup of size opened from anchor (a rectangle
// in global coordinates) in the window of place: below the anchor, or above it when there is no
// room below; its start edge at the anchor's start edge, or its end edge at the anchor's end edge
// when it would pass the window's end (start and end follow place's layout direction); then moved
// as little as needed to stand inside the window.
QPoint popupPosition(const QWidget* place, const QRect& anchor, const QSize& size);

// Shows menu where popupPosition places it for anchor and waits for the choice (QMenu::exec):
// the chosen action, or null.
QAction* execMenuAt(QMenu& menu, const QWidget* place, const QRect& anchor);

}  // namespace calvera
