#include "frame/screens/panel.h"

#include "frame/screens/controls.h"
#include "frame/screens/snack.h"
#include "frame/screens/wrap_layout.h"
#include "frame/translations.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace calvera {

namespace {

constexpr int kInset = 24;          // dialog distance from the window's edges
constexpr double kMaxHeightShare = 0.9;
constexpr int kDialogRadius = 28;
constexpr int kSpacing = 8;         // between actions, across and between rows

// The dialog's card: the surface colour with rounded corners.
class DialogBox : public QFrame {
public:
    explicit DialogBox(QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("panelDialog"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kDialogRadius, kDialogRadius);
        painter.fillPath(path, palette().color(QPalette::Base));
    }
};

int heightFor(QWidget* widget, int width) {
    if (!widget || widget->isHidden()) return 0;
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

// Layouts do not mirror their margins: start and end are swapped here in a right-to-left layout.
void setStartEndMargins(QLayout* layout, Qt::LayoutDirection direction, int start, int top, int end,
                        int bottom) {
    if (direction == Qt::RightToLeft) std::swap(start, end);
    layout->setContentsMargins(start, top, end, bottom);
}

QFont titleFont(const QFont& base, bool bold) {
    QFont f = base;
    f.setPixelSize(22);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    return f;
}

}  // namespace

Panel* Panel::open(QWidget* place, Mode mode, const QString& title, const PanelContent& content,
                   const PanelActions& actions, int maxWidth, bool closeButton) {
    if (!place) return nullptr;
    auto* panel = new Panel(place->window(), mode, maxWidth);
    panel->build(title, content, actions, closeButton);
    return panel;
}

Panel::Panel(QWidget* window, Mode mode, int maxWidth)
    : QWidget(window), window_(window), focusBefore_(window->focusWidget()), mode_(mode), maxWidth_(maxWidth) {
    setObjectName(mode == Mode::Dialog ? QStringLiteral("panelScrim") : QStringLiteral("panelPage"));
    setGeometry(window->rect());
    window->installEventFilter(this);
}

Panel::~Panel() {
    if (open_) {
        open_ = false;
        Q_EMIT finished();
    }
}

void Panel::build(const QString& title, const PanelContent& content, const PanelActions& actions,
                  bool closeButton) {
    const bool dialog = mode_ == Mode::Dialog;
    box_ = dialog ? static_cast<QWidget*>(new DialogBox(this)) : static_cast<QWidget*>(this);
    auto* column = new QVBoxLayout(box_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    title_ = plainLabel(title, box_);
    title_->setObjectName(QStringLiteral("panelTitle"));
    title_->setWordWrap(true);
    title_->setFont(titleFont(title_->font(), dialog));
    if (closeButton) {
        closeButton_ = makeIconButton(QStringLiteral("close"), translate(QStringLiteral("Close")), box_);
        closeButton_->setObjectName(QStringLiteral("panelClose"));
        connect(closeButton_, &QPushButton::clicked, this, &Panel::dismiss);
    }

    // The content in a scrolling area.
    scroll_ = new QScrollArea(box_);
    scroll_->setObjectName(QStringLiteral("panelScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("panelBody"));
    auto* bodyLayout = new QVBoxLayout(body_);
    if (dialog) {
        bodyLayout->setContentsMargins(24, 4, 24, 16);
    } else {
        bodyLayout->setContentsMargins(16, 16, 16, 16);
    }
    content_ = content ? content(this) : nullptr;
    if (content_) bodyLayout->addWidget(content_);
    bodyLayout->addStretch(1);
    scroll_->setWidget(body_);
    // The scroll area gives its widget a background of its own; the panel's shows through instead.
    body_->setAutoFillBackground(false);
    body_->installEventFilter(this);
    if (dialog) box_->installEventFilter(this);

    if (actions) actions_ = actions(this);
    actions_.removeAll(nullptr);

    if (dialog) {
        auto* titleRow = new QHBoxLayout;
        setStartEndMargins(titleRow, layoutDirection(), 24, 20, closeButton_ ? 12 : 24, 12);
        titleRow->setSpacing(8);
        titleRow->addWidget(title_, 1);
        if (closeButton_) titleRow->addWidget(closeButton_, 0, Qt::AlignTop);
        column->addLayout(titleRow);
        column->addWidget(scroll_, 1);
        if (!actions_.isEmpty()) {
            actionRow_ = new QWidget(box_);
            actionRow_->setObjectName(QStringLiteral("panelActions"));
            auto* flow = new WrapLayout(actionRow_, Qt::AlignTrailing | Qt::AlignVCenter, kSpacing);
            flow->setContentsMargins(24, 0, 24, 20);
            for (QWidget* action : actions_) flow->addWidget(action);
            column->addWidget(actionRow_);
        }
    } else {
        // Title bar: close button, title, then the actions at its end.
        auto* bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("panelTitleBar"));
        auto* barRow = new QHBoxLayout(bar);
        setStartEndMargins(barRow, layoutDirection(), 4, 8, 16, 8);
        barRow->setSpacing(8);
        if (closeButton_) barRow->addWidget(closeButton_);
        barRow->addWidget(title_, 1);
        if (!actions_.isEmpty()) {
            // One row at the end of the bar while they fit beside the title; on a narrow window
            // they wrap onto further rows instead of being cut.
            actionRow_ = new QWidget(bar);
            actionRow_->setObjectName(QStringLiteral("panelActions"));
            auto* flow = new WrapLayout(actionRow_, Qt::AlignTrailing | Qt::AlignVCenter, kSpacing,
                                        WrapLayout::Hint::OneRow);
            for (QWidget* action : actions_) flow->addWidget(action);
            barRow->addWidget(actionRow_);
        }
        column->addWidget(bar);
        column->addWidget(scroll_, 1);
    }

    connect(qApp, &QApplication::focusChanged, this, &Panel::keepFocusInside);
    // Measured as styled, so that the dialog's first place is the one it keeps.
    box_->ensurePolished();
    relayout();
    show();
    raise();
    if (auto* host = MessageHost::find(this)) host->raiseAbove();
    // Controls that want the focus take it when shown; otherwise the panel holds it, so that
    // Escape closes it and the page underneath gets no keys.
    QWidget* focus = window()->focusWidget();
    if (!focus || !isAncestorOf(focus)) {
        if (dialog)
            box_->setFocus();
        else
            setFocus();
    }
}

Panel* Panel::of(const QWidget* place) {
    for (const QWidget* w = place; w; w = w->parentWidget()) {
        if (auto* panel = qobject_cast<Panel*>(const_cast<QWidget*>(w))) {
            return panel->isOpen() ? panel : nullptr;
        }
    }
    return nullptr;
}

Panel* Panel::topmost(const QWidget* place) {
    if (!place) return nullptr;
    const auto panels = place->window()->findChildren<Panel*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
        if ((*it)->isOpen()) return *it;
    }
    return nullptr;
}

QString Panel::title() const { return title_ ? title_->text() : QString(); }

void Panel::closeWith(std::any value) { finish(std::move(value)); }

void Panel::dismiss() { finish(std::nullopt); }

void Panel::finish(std::optional<std::any> value) {
    if (!open_) return;
    open_ = false;
    result_ = std::move(value);
    disconnect(qApp, &QApplication::focusChanged, this, &Panel::keepFocusInside);
    // Before hiding: a hidden panel would pass its focus on to the next widget of the tab chain,
    // wherever that is (the first item of the navigation), and draw its focus ring there.
    giveFocusBack();
    hide();
    Q_EMIT finished();
    deleteLater();
}

// Called once the panel counts as closed, while it is still shown.
void Panel::giveFocusBack() {
    Panel* below = topmost(this);  // this one is closed already
    QWidget* before = focusBefore_;
    const bool usable = before && before->isVisible() && before->isEnabled() && before->window() == window() &&
                        !isAncestorOf(before) && (!below || below->isAncestorOf(before));
    if (usable) {
        before->setFocus(Qt::OtherFocusReason);
    } else if (below) {
        below->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* focus = window()->focusWidget(); !focus || isAncestorOf(focus)) {
        // Nothing to return to: the window holds the focus, no control of the page shows it.
        window()->setFocus(Qt::OtherFocusReason);
    }
}

void Panel::relayout() {
    if (!window_) return;
    const QRect area = window_->rect();
    setGeometry(area);
    if (mode_ == Mode::Page) return;
    const int width = std::max(0, std::min(maxWidth_, area.width() - 2 * kInset));
    const int maxHeight =
        std::max(0, std::min(int(area.height() * kMaxHeightShare), area.height() - 2 * kInset));
    QLayout* column = box_->layout();
    // Room the title row needs, then the content and the actions at this width.
    int needed = 0;
    if (QLayoutItem* titleRow = column->itemAt(0)) {
        needed += titleRow->hasHeightForWidth() ? titleRow->heightForWidth(width)
                                                : titleRow->sizeHint().height();
    }
    const int bodyHeight = heightFor(body_, width);
    needed += bodyHeight;
    // The scroll area asks for room for scroll bars even around shorter content; the title would
    // give way to it, and move back down once the content grows past that room.
    scroll_->setMinimumHeight(std::max(1, std::min(bodyHeight, scroll_->minimumSizeHint().height())));
    needed += heightFor(actionRow_, width);
    // Centred when it opens; then its top stays where it is while the content grows or shrinks,
    // so that nothing above the part that changed moves under the pointer or the typing. What
    // does not fit above the window's inset scrolls.
    if (!top_) top_ = (area.height() - std::min(needed, maxHeight)) / 2;
    const int room = std::min(maxHeight, std::max(0, area.height() - kInset - *top_));
    const int height = std::min(needed, room);
    // Content that fits whole needs no scroll bar. One shown while the content was measured at
    // another width would narrow it, which can make wrapping content taller and keep the bar.
    scroll_->setVerticalScrollBarPolicy(needed <= room ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    box_->setGeometry((area.width() - width) / 2, *top_, width, height);
}

bool Panel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        top_.reset();  // a new window size: the dialog is centred again
        relayout();
    } else if ((watched == body_ || watched == box_) && event->type() == QEvent::LayoutRequest &&
               mode_ == Mode::Dialog) {
        // The content (or the title or actions, once styled) changed its size: the dialog grows
        // or shrinks with it, at its foot.
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (mode_ == Mode::Dialog) {
        QColor scrim = palette().color(QPalette::Shadow);
        scrim.setAlphaF(0.54f);
        painter.fillRect(rect(), scrim);
    } else {
        painter.fillRect(rect(), palette().color(QPalette::Window));
    }
}

void Panel::mousePressEvent(QMouseEvent* event) {
    pressedOutside_ = mode_ == Mode::Dialog && !box_->geometry().contains(event->position().toPoint());
    event->accept();
}

void Panel::mouseReleaseEvent(QMouseEvent* event) {
    const bool outside =
        mode_ == Mode::Dialog && !box_->geometry().contains(event->position().toPoint());
    if (pressedOutside_ && outside && event->button() == Qt::LeftButton) dismiss();
    pressedOutside_ = false;
    event->accept();
}

void Panel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // An open list (suggestions, a choice's items) takes the first Escape; the panel the next.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        dismiss();
        return;
    }
    // Keys the panel's controls leave unused stay with the panel.
    event->accept();
}

void Panel::keepFocusInside(QWidget* old, QWidget* now) {
    if (!open_ || !now || now->window() != window() || isAncestorOf(now) || now == this) return;
    if (topmost(this) != this) return;
    if (old && isAncestorOf(old) && old->isVisible())
        old->setFocus();
    else if (mode_ == Mode::Dialog)
        box_->setFocus();
    else
        setFocus();
}

Panel* openPanel(QWidget* place, const QString& title, const PanelContent& content,
                 const PanelActions& actions, int maxWidth) {
    if (!place) return nullptr;
    const bool wide = place->window()->width() >= kWideWindowWidth;
    return Panel::open(place, wide ? Panel::Mode::Dialog : Panel::Mode::Page, title, content,
                       actions, maxWidth);
}

std::optional<std::any> execPanel(Panel* panel) {
    if (!panel) return std::nullopt;
    QPointer<Panel> guard(panel);
    std::optional<std::any> result;
    if (!panel->isOpen()) return panel->result();
    QEventLoop loop;
    QObject::connect(panel, &Panel::finished, &loop, [&result, &loop, panel] {
        result = panel->result();
        loop.quit();
    });
    loop.exec(QEventLoop::DialogExec);
    // Leaving the loop for any other reason (the application quits) closes the panel.
    if (guard && guard->isOpen()) guard->dismiss();
    return result;
}

void closePanel(QWidget* place, std::any value) {
    if (Panel* panel = Panel::of(place)) panel->closeWith(std::move(value));
}

void dismissPanel(QWidget* place) {
    if (Panel* panel = Panel::of(place)) panel->dismiss();
}

Panel* openConfirm(QWidget* place, const QString& title, const QString& message,
                   const QString& confirmLabel, bool destructive) {
    auto content = [message](QWidget*) -> QWidget* {
        QLabel* text = plainLabel(message);
        text->setObjectName(QStringLiteral("confirmMessage"));
        text->setWordWrap(true);
        return text;
    };
    auto actions = [confirmLabel, destructive](QWidget* panelPlace) -> QList<QWidget*> {
        QPushButton* cancel = makeButton(ButtonVariant::Text, translate(QStringLiteral("Cancel")));
        cancel->setObjectName(QStringLiteral("confirmCancel"));
        QObject::connect(cancel, &QPushButton::clicked, panelPlace,
                         [panelPlace] { closePanel(panelPlace, false); });
        QPushButton* ok = makeButton(ButtonVariant::Filled, confirmLabel);
        ok->setObjectName(QStringLiteral("confirmAccept"));
        // The theme paints a destructive filled button in the bad status colour.
        if (destructive) ok->setProperty("tone", QStringLiteral("bad"));
        QObject::connect(ok, &QPushButton::clicked, panelPlace,
                         [panelPlace] { closePanel(panelPlace, true); });
        return {cancel, ok};
    };
    return Panel::open(place, Panel::Mode::Dialog, title, content, actions, 400, false);
}

bool confirm(QWidget* place, const QString& title, const QString& message,
             const QString& confirmLabel, bool destructive) {
    const std::optional<std::any> result =
        execPanel(openConfirm(place, title, message, confirmLabel, destructive));
    if (!result) return false;
    const bool* yes = std::any_cast<bool>(&*result);
    return yes && *yes;
}

}  // namespace calvera
