#pragma once
// What the title bars of one window share for the update check: the download server, the check of
// the run (started by the first title bar that asks, followed by every later one), the texts of the
// badge and the dialog, and how the installer's address is handed to the web browser.
//
// The entry point makes one for the program's window and hands it through the root, the loading
// screen and the home shell to each title bar; tests make their own, pointed at a server of theirs
// and with their own browser and texts, so that nothing of theirs outlives the service. It lives on
// the GUI thread; the checks it starts are its children.

#include "records/values.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

namespace calvera {

class UpdateCheck;

class UpdateService : public QObject {
    Q_OBJECT
public:
    // The text of an English UI text with its {placeholders} filled from args.
    using TextFunction = std::function<QString(const QString& text, const TextArgs& args)>;
    // Hands an address to the application registered for it, outside the program.
    using Opener = std::function<void(const QUrl& address)>;

    // downloadBase: the server's base address; empty for the build setting. Until they are set,
    // texts only have their placeholders filled and addresses go to the platform's web browser.
    explicit UpdateService(const QString& downloadBase = {}, QObject* parent = nullptr);

    const QString& downloadBase() const { return downloadBase_; }
    // "/downloads/<product key>.version" and "/downloads/<product key><installer suffix>" on the server.
    QUrl versionFileUrl() const;
    QUrl installerUrl() const;

    // The check of the run: the first call starts one GET of the version file, every later call
    // gives the same check, pending or finished. A failed check is not repeated.
    UpdateCheck* check();

    QString text(const QString& text, const TextArgs& args = {}) const;
    // An empty function restores the filling of placeholders alone.
    void setTextFunction(TextFunction text);

    // Whether the address could be opened is not looked at.
    void openExternal(const QUrl& address) const;
    // An empty function restores the platform's web browser.
    void setOpener(Opener open);

private:
    QString downloadBase_;
    QPointer<UpdateCheck> check_;
    TextFunction text_;
    Opener open_;
};

}  // namespace calvera
