/*
 * Draws a checkable button as a themed switch, reading the theme afresh at each paint so that a
 * new theme needs only a repaint.
 */
#include "frame/screens/switch_button.h"

#include "frame/screens/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace calvera {

SwitchButton::SwitchButton(QWidget* parent) : PaintedButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void SwitchButton::paintEvent(QPaintEvent*) {
    const Theme& theme = currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track is centred in whatever size the layout gives and drawn in by 1 on each side, to 50
    // by 30, so the 2 px outline centred on its edge is not clipped.
    const QRectF track = QRectF(0, 0, 52, 32).translated((width() - 52) / 2.0, (height() - 32) / 2.0)
                             .adjusted(1, 1, -1, -1);
    const qreal r = track.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(track, r, r);
    const bool on = isChecked();
    painter.fillPath(shape, on ? theme.primary : theme.surfaceVariant);
    paintStateLayer(painter, shape, theme.onSurface);
    painter.setPen(QPen(focusVisible() ? theme.primary : (on ? theme.primary : theme.outline), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(track, r, r);

    // The thumb stands at the end of the line when on.
    const bool atRight = on != isRightToLeft();
    const qreal thumb = on ? 24 : 16;
    // The thumb shares the centre of the track's round end: with r = 15, the 24 px thumb keeps 3
    // px of space around it and the 16 px one 7.
    const qreal cx = atRight ? track.right() - r : track.left() + r;
    const QRectF knob(cx - thumb / 2, track.center().y() - thumb / 2, thumb, thumb);
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? theme.onPrimary : theme.outline);
    painter.drawEllipse(knob);
}

}  // namespace calvera
