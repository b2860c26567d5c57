/*
 * Shows the update offer as a child widget that covers the whole window, with a card centred on
 * it. The constructor builds the card, then hooks the window's and the card's events and the
 * application's focus changes, which keep the layout fitting and the focus inside. Later, Escape,
 * a click on the scrim and the download button all end in dismiss(), which emits finished() and
 * schedules the deletion.
 */
#include "frame/core/update_dialog.h"

#include "frame/core/core_text.h"
#include "frame/core/update_check.h"
#include "frame/update_version.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace calvera {

namespace {

constexpr int kInset = 24;  // least distance of the card from the window's edges
constexpr int kMaxWidth = 400;
constexpr int kRadius = 28;

// The card: the surface colour with rounded corners.
class UpdateDialogBox : public QWidget {
public:
    explicit UpdateDialogBox(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("updateDialog"));
    }

protected:
    // The corners outside the rounded path are left unpainted, so the scrim shows through them.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        painter.fillPath(path, palette().color(QPalette::Base));
    }
};

QLabel* plainText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Plain text keeps markup in a text, such as the version passed in, from being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

QPushButton* button(const QString& text, const char* variant, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setProperty("variant", QString::fromLatin1(variant));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

UpdateDialog::UpdateDialog(QWidget* place, const QString& version)
    : QWidget(place->window()), window_(place->window()) {
    setObjectName(QStringLiteral("updateDialogScrim"));
    box_ = new UpdateDialogBox(this);
    auto* column = new QVBoxLayout(box_);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(0);

    title_ = plainText(coreText(QStringLiteral("Update available")), box_);
    title_->setObjectName(QStringLiteral("updateDialogTitle"));
    QFont titleFont = title_->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::Bold);
    title_->setFont(titleFont);
    column->addWidget(title_);
    column->addSpacing(16);

    message_ = plainText(
        coreText(QStringLiteral("Version {v} is ready (you have {cur}). Download and install it over "
                                "this one; your records stay as they are."),
                 {{QStringLiteral("v"), version}, {QStringLiteral("cur"), appVersion()}}),
        box_);
    message_->setObjectName(QStringLiteral("updateDialogMessage"));
    column->addWidget(message_);
    column->addSpacing(20);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    later_ = button(coreText(QStringLiteral("Later")), "text", box_);
    later_->setObjectName(QStringLiteral("updateLater"));
    download_ = button(coreText(QStringLiteral("Download update")), "filled", box_);
    download_->setObjectName(QStringLiteral("updateDownload"));
    actions->addWidget(later_);
    actions->addWidget(download_);
    column->addLayout(actions);

    connect(later_, &QPushButton::clicked, this, &UpdateDialog::dismiss);
    connect(download_, &QPushButton::clicked, this, [this] {
        // dismiss() only schedules the deletion, so the dialog still exists while this handler
        // goes on to open the address.
        dismiss();
        openExternal(installerUrl());
    });

    // The filters go on once box_ exists, because eventFilter and relayout both use it.
    window_->installEventFilter(this);
    box_->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &UpdateDialog::keepFocusInside);
    relayout();
    show();
    raise();
    box_->setFocus();
}

// open_ makes a second call do nothing, so finished() is emitted once. It is cleared and the focus
// connection cut before hide(), since hiding moves the focus away and keepFocusInside must not
// pull it back.
void UpdateDialog::dismiss() {
    if (!open_) return;
    open_ = false;
    disconnect(qApp, &QApplication::focusChanged, this, &UpdateDialog::keepFocusInside);
    hide();
    Q_EMIT finished();
    deleteLater();
}

// Covers the window and centres the card. In an 800 by 600 window the width is min(752, 400) =
// 400, so the left edge is at 200, and the height is what the wrapped text needs, up to 552. A
// window 300 wide gives 252, or more if the card's minimum is larger. window_ turns null when the
// window is destroyed, and then nothing is done.
void UpdateDialog::relayout() {
    if (!window_) return;
    const QRect area = window_->rect();
    setGeometry(area);
    // Never narrower than the buttons need, even in a very narrow window.
    const int width = std::max(std::min(area.width() - 2 * kInset, kMaxWidth),
                               box_->minimumSizeHint().width());
    const int height = std::min(box_->heightForWidth(width), std::max(0, area.height() - 2 * kInset));
    box_->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
}

bool UpdateDialog::eventFilter(QObject* watched, QEvent* event) {
    // A resized window moves the card, and a layout request from the card means its content may
    // need another size. The events are only observed and still reach their widgets.
    if ((watched == window_ && event->type() == QEvent::Resize) ||
        (watched == box_ && event->type() == QEvent::LayoutRequest)) {
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void UpdateDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor scrim = palette().color(QPalette::Shadow);
    scrim.setAlphaF(0.54f);
    painter.fillRect(rect(), scrim);
}

void UpdateDialog::mousePressEvent(QMouseEvent* event) {
    // Remembers where the press began: only a left click that both starts and ends outside the
    // card closes the dialog, so dragging out of the card, for example while pressing on its text,
    // does not. Accepting the event keeps it from the widgets underneath.
    pressedOutside_ = !box_->geometry().contains(event->position().toPoint());
    event->accept();
}

void UpdateDialog::mouseReleaseEvent(QMouseEvent* event) {
    const bool outside = !box_->geometry().contains(event->position().toPoint());
    if (pressedOutside_ && outside && event->button() == Qt::LeftButton) dismiss();
    pressedOutside_ = false;
    event->accept();
}

void UpdateDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    // Keys the buttons leave unused do not reach the page underneath.
    event->accept();
}

// Sends the focus back when it moves to another widget of the same window. Tabbing from a button
// to a field of the page returns it to that button; if the old widget is outside or hidden, the
// card takes it. Other windows, and a null now when the application loses focus, are left alone.
// The setFocus() calls trigger this again, but then now is inside and it returns at once.
void UpdateDialog::keepFocusInside(QWidget* old, QWidget* now) {
    if (!open_ || !now || now->window() != window() || now == this || isAncestorOf(now)) return;
    if (old && isAncestorOf(old) && old->isVisible())
        old->setFocus();
    else
        box_->setFocus();
}

UpdateDialog* showUpdateDialog(QWidget* place, const QString& version) {
    // The constructor calls place->window() straight away, so null has to stop here. The dialog
    // deletes itself after finished(), so callers must not use the returned pointer beyond that.
    if (!place) return nullptr;
    return new UpdateDialog(place, version);
}

}  // namespace calvera
