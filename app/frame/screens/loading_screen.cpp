#include "frame/screens/loading_screen.h"

#include "frame/title_bar/app_header.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace calvera {

namespace {
constexpr int kCycleMs = 1333;           // one grow-and-shrink of the arc
constexpr double kTurnMs = 2000.0;       // one full turn of the whole indicator
constexpr double kMinSweep = 10.0;       // degrees
constexpr double kMaxSweep = 270.0;
}  // namespace

CircularProgress::CircularProgress(QWidget* parent, int diameter, int stroke)
    : QWidget(parent), animation_(new QVariantAnimation(this)), diameter_(diameter), stroke_(stroke) {
    setObjectName(QStringLiteral("circularProgress"));
    setFixedSize(diameter, diameter);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(kCycleMs);
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize CircularProgress::sizeHint() const { return {diameter_, diameter_}; }

bool CircularProgress::isAnimating() const {
    return animation_->state() == QAbstractAnimation::Running;
}

void CircularProgress::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    animation_->start();
}

void CircularProgress::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    animation_->stop();
}

void CircularProgress::paintEvent(QPaintEvent*) {
    // Within a cycle the head runs ahead while the tail waits (the arc grows), then the tail
    // catches up (it shrinks); each cycle starts where the last left off, and the whole turns.
    const double phase = animation_->currentValue().toDouble();
    const int cycle = std::max(0, animation_->currentLoop());
    static const QEasingCurve ease(QEasingCurve::InOutCubic);
    const double grow = kMaxSweep - kMinSweep;
    double sweep, start;
    if (phase < 0.5) {
        sweep = kMinSweep + grow * ease.valueForProgress(phase * 2.0);
        start = 0.0;
    } else {
        const double k = ease.valueForProgress((phase - 0.5) * 2.0);
        sweep = kMaxSweep - grow * k;
        start = grow * k;
    }
    const double elapsed = (cycle + phase) * kCycleMs;
    const double turn = std::fmod(elapsed / kTurnMs * 360.0, 360.0);
    const double offset = std::fmod(cycle * grow, 360.0);
    const double tailAngle = start + turn + offset;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), stroke_, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const double inset = stroke_ / 2.0 + 1.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt counts angles anticlockwise from three o'clock in sixteenths of a degree; the indicator
    // turns clockwise from twelve o'clock.
    const double qtStart = 90.0 - tailAngle;
    p.drawArc(box, int(std::lround(qtStart * 16.0)), int(std::lround(-sweep * 16.0)));
}

LoadingScreen::LoadingScreen(UpdateService* updates, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LoadingScreen"));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new AppHeader(updates, this);
    column->addWidget(header_);
    column->addStretch(1);
    progress_ = new CircularProgress(this);
    column->addWidget(progress_, 0, Qt::AlignCenter);
    column->addStretch(1);
}

}  // namespace calvera
