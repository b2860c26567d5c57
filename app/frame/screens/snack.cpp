/*
 * Shows one message bubble per top-level window, as a direct child of that window. showSnack finds
 * or creates the host, and showMessage fills the label, places and raises the bubble and starts
 * the timer that hides it. An event filter on the window keeps a showing bubble in position when
 * the window is resized.
 */
#include "frame/screens/snack.h"

#include "frame/screens/controls.h"
#include "frame/screens/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace calvera {

namespace {
constexpr int kMargin = 16;    // from the window's edges
constexpr int kMaxWidth = 600;
constexpr int kRadius = 4;
}  // namespace

MessageHost::MessageHost(QWidget* window) : QWidget(window), window_(window) {
    setObjectName(QStringLiteral("messageHost"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    label_ = plainLabel(QString(), this);
    label_->setObjectName(QStringLiteral("messageText"));
    label_->setWordWrap(true);
    QFont f = label_->font();
    f.setPixelSize(14);
    label_->setFont(f);
    layout->addWidget(label_);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("messageTimer"));
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &MessageHost::hideMessage);
    window->installEventFilter(this);
    // An explicit hide keeps Qt from showing the empty bubble together with its window. isShowing
    // reads this same hidden flag.
    hide();
}

MessageHost* MessageHost::find(const QWidget* place) {
    if (!place) return nullptr;
    const QWidget* window = place->window();
    // Only direct children are searched, so the host of a dialog nested in this window is not
    // mistaken for the window's own.
    return window->findChild<MessageHost*>(QString(), Qt::FindDirectChildrenOnly);
}

MessageHost* MessageHost::of(QWidget* place) {
    if (!place) return nullptr;
    if (auto* host = find(place)) return host;
    return new MessageHost(place->window());
}

QString MessageHost::message() const { return isShowing() ? label_->text() : QString(); }

// The text is set before place, because the wrapped text decides the height. Starting the timer
// again restarts it: a message that replaces another after 3 seconds still gets its full 4.
void MessageHost::showMessage(const QString& message, bool error) {
    error_ = error;
    // The theme's message colours: the inverse surface, or the bad colour for errors.
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText,
               palette().color(error ? QPalette::Window : QPalette::ToolTipText));
    label_->setPalette(p);
    label_->setText(message);
    setAccessibleName(message);
    place();
    show();
    raise();
    update();
    timer_->start(kDurationMs);
}

void MessageHost::hideMessage() {
    timer_->stop();
    hide();
}

void MessageHost::raiseAbove() {
    if (isShowing()) raise();
}

// A window 400 wide gives a bubble of 368, one 1000 wide the full 600. QRect::bottom() is one less
// than the height, hence the + 1: in a window 800 high, a bubble of 48 starts at 736 and ends 16
// above the edge.
void MessageHost::place() {
    if (!window_) return;
    const QRect area = window_->rect();
    const int width = std::min(kMaxWidth, area.width() - 2 * kMargin);
    const int height = layout()->heightForWidth(width) > 0 ? layout()->heightForWidth(width)
                                                          : sizeHint().height();
    setGeometry(area.center().x() - width / 2, area.bottom() + 1 - kMargin - height, width, height);
}

// A hidden bubble needs no update here, since showMessage places it anew. The event is only
// observed and still reaches the window.
bool MessageHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize && isShowing()) place();
    return QWidget::eventFilter(watched, event);
}

void MessageHost::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor background =
        error_ ? statusColors(this).bad : palette().color(QPalette::ToolTipBase);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(path, background);
}

void showSnack(QWidget* place, const QString& message, bool error) {
    if (auto* host = MessageHost::of(place)) host->showMessage(message, error);
}

}  // namespace calvera
