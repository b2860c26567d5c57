#pragma once
// The dialog that offers a newer version: "Later" closes it, "Download update" closes it and hands
// the installer's address to the web browser (UpdateService::openExternal). Nothing is downloaded
// or run by the program itself.
//
// It is the shared panel in its dialog form (no close button, 400 wide): UpdateDialog is the
// panel's content, the message; the title and the two buttons are the panel's. Escape and a click
// on the scrim close it as "Later" does. The dialog is deleted with its panel.

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace calvera {

class Panel;
class UpdateService;

class UpdateDialog : public QWidget {
    Q_OBJECT
public:
    // The panel's card, its title, the message and the two actions.
    QWidget* box() const;
    QLabel* titleLabel() const;
    QLabel* messageLabel() const { return message_; }
    QPushButton* laterButton() const { return later_; }
    QPushButton* downloadButton() const { return download_; }
    bool isOpen() const;

    // Closes the dialog without downloading.
    void dismiss();

Q_SIGNALS:
    // Emitted once, when the dialog closes; it is deleted afterwards.
    void finished();

private:
    UpdateDialog(const QString& version, const UpdateService& updates);
    friend UpdateDialog* showUpdateDialog(QWidget* place, const QString& version, UpdateService& updates);

    QPointer<Panel> panel_;
    QLabel* message_ = nullptr;
    QPointer<QPushButton> later_;
    QPointer<QPushButton> download_;
};

// Opens the update dialog over the window of place and returns it at once (nothing when place is
// null); UpdateDialog::finished tells when it has closed. version is the newer version (shown as
// plain text); the texts, the installer's address and the browser are those of updates.
UpdateDialog* showUpdateDialog(QWidget* place, const QString& version, UpdateService& updates);

}  // namespace calvera
