#pragma once
// Short messages at the foot of the window: one floating message at a time, shown for 4 seconds.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace calvera {

// The message host of one top-level window: a floating bubble at the foot of the window that lies
// above the window's pages and panels. Created on first use by showSnack.
class MessageHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 4000;

    // The host of the top-level window of place, created when the window has none yet; nothing
    // when place is null.
    static MessageHost* of(QWidget* place);
    // The host of the top-level window of place when it has one.
    static MessageHost* find(const QWidget* place);

    // Replaces the message shown at present (if any) at once.
    void showMessage(const QString& message, bool error);
    void hideMessage();

    bool isShowing() const { return !isHidden(); }
    QString message() const;
    bool isError() const { return error_; }

    // Keeps the host above overlays opened after it.
    void raiseAbove();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit MessageHost(QWidget* window);
    void place();

    QPointer<QWidget> window_;
    QLabel* label_ = nullptr;
    QTimer* timer_;
    bool error_ = false;
};

// Shows message at the foot of the window of place for 4 seconds, replacing the message shown
// there; in the theme's bad colour when error is true. Does nothing when place is null.
void showSnack(QWidget* place, const QString& message, bool error = false);

}  // namespace calvera
