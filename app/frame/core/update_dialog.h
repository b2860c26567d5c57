#pragma once
// The dialog that offers a newer version: "Later" closes it, "Download update" closes it and hands
// the installer's address to the web browser (openExternal). Nothing is downloaded or run by the
// program itself.
//
// An overlay inside the window of the place that opens it, like the application's other dialogs:
// a scrim over the window and a rounded card in the middle (object name "updateDialog"), styled by
// the application's palette and style sheet. Escape and a click on the scrim close it as "Later" does.

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace calvera {

class UpdateDialog : public QWidget {
    Q_OBJECT
public:
    // Opens over the window of place; version is the newer version (shown as plain text).
    UpdateDialog(QWidget* place, const QString& version);

    QWidget* box() const { return box_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* messageLabel() const { return message_; }
    QPushButton* laterButton() const { return later_; }
    QPushButton* downloadButton() const { return download_; }
    bool isOpen() const { return open_; }

    // Closes the dialog without downloading.
    void dismiss();

Q_SIGNALS:
    // Emitted once, when the dialog closes; it is deleted afterwards.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void relayout();
    void keepFocusInside(QWidget* old, QWidget* now);

    QPointer<QWidget> window_;
    QWidget* box_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* download_ = nullptr;
    bool open_ = true;
    bool pressedOutside_ = false;
};

// Opens the update dialog over the window of place and returns it at once (nothing when place is
// null); UpdateDialog::finished tells when it has closed.
UpdateDialog* showUpdateDialog(QWidget* place, const QString& version);

}  // namespace calvera
