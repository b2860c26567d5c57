#pragma once
// The light and dark themes: a palette and one application style sheet each, plus the four
// meaning colours (StatusColors) that screens use for good, bad, warning and information.

#include <QColor>

class QWidget;

namespace calvera {

struct StatusColors {
    QColor good;
    QColor bad;
    QColor warn;
    QColor info;

    // Each colour interpolated channel by channel towards other at t (0..1); with none, itself.
    StatusColors lerp(const StatusColors* other, double t) const;
    bool operator==(const StatusColors&) const = default;
};

StatusColors lightStatusColors();
StatusColors darkStatusColors();

// The StatusColors of the theme in force at place (the light set when none is in force).
StatusColors statusColors(const QWidget* place);

}  // namespace calvera
