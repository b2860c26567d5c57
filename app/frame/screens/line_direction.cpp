/*
 * Turns margins given as start and end into left and right, through an event filter that reapplies
 * them whenever the widget's direction changes.
 */
#include "frame/screens/line_direction.h"

#include <QEvent>
#include <QLayout>
#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace calvera {

namespace {

// Keeps a layout's margins at the start and end of the line as its widget's direction changes.
class StartEndMargins : public QObject {
public:
    // The widget owns this object, so callers keep no handle to it. The layout may be deleted
    // first, hence the guarded pointer.
    StartEndMargins(QLayout* layout, QWidget* widget, QMargins margins)
        : QObject(widget), layout_(layout), margins_(margins) {
        widget->installEventFilter(this);
        apply(widget->layoutDirection());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange && layout_)
            apply(static_cast<QWidget*>(watched)->layoutDirection());
        return false;
    }

private:
    void apply(Qt::LayoutDirection direction) {
        const bool rtl = direction == Qt::RightToLeft;
        // With start 24 and end 12, left to right gives left 24 and right 12; right to left gives
        // left 12 and right 24.
        layout_->setContentsMargins(rtl ? margins_.right() : margins_.left(), margins_.top(),
                                    rtl ? margins_.left() : margins_.right(), margins_.bottom());
    }

    QPointer<QLayout> layout_;
    QMargins margins_;  // left = start, right = end
};

}  // namespace

void setStartEndMargins(QLayout* layout, int start, int top, int end, int bottom) {
    // For a nested layout this is the outer layout's widget.
    QWidget* widget = layout->parentWidget();
    if (!widget) {
        layout->setContentsMargins(start, top, end, bottom);
        return;
    }
    new StartEndMargins(layout, widget, QMargins(start, top, end, bottom));
}

}  // namespace calvera
