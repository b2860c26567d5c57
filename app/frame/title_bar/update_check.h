#pragma once
// The update check: once per run the program asks the maker's download server for the newest
// published version. Nothing of the shop is sent, nothing is installed or run: a newer version
// only shows the badge in the title bar, whose dialog hands the installer's address to the
// system's web browser.
//
// Every failure (no network, refused certificate, 6 seconds passed, a status other than 200, a
// body that is not a short version number, a version that is not newer) has the same outcome:
// no version, no message, nothing logged.

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace calvera {

// The name of the product's files on the download server.
inline constexpr const char* kProductKey = "calvera";
// The end of the installer's file name on this platform.
inline constexpr const char* kInstallerSuffix = "-setup.exe";
// The longest a request for the version file may take, from sending to the full answer.
inline constexpr int kUpdateRequestTimeoutMs = 6000;

// The download server's base address (the build setting, unless tests replaced it).
QString downloadBase();
// Points the check at another server; for tests only. An empty text restores the build setting.
void setDownloadBaseForTests(const QString& base);

// "/downloads/<product key>.version" and "/downloads/<product key><installer suffix>" on the server.
QUrl versionFileUrl();
QUrl installerUrl();

// A pending or finished check. finished() is emitted once, on the thread that started it; after
// that version() holds the newer version, or nothing.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheck(QObject* parent = nullptr) : QObject(parent) {}

    bool isFinished() const { return finished_; }
    const std::optional<QString>& version() const { return version_; }

    // Records the outcome and emits finished(); later calls do nothing.
    void finish(std::optional<QString> version);

Q_SIGNALS:
    void finished();

private:
    bool finished_ = false;
    std::optional<QString> version_;
};

// Starts one GET of the version file and gives its pending result: the version on the server when
// it is newer than the program's own, else nothing. It never fails. The check belongs to the
// application object (needs a QCoreApplication).
UpdateCheck* fetchLatestVersion();

// The check of this run: the first call starts fetchLatestVersion, every later call gives the same
// check, pending or finished. A failed check is not repeated.
UpdateCheck* checkForUpdate();
// Forgets the check of this run, so that the next checkForUpdate asks again; for tests only.
void forgetUpdateChecksForTests();

// Asks the platform to open address in the application registered for it (the web browser),
// outside the program. Whether that worked is not looked at.
void openExternal(const QUrl& address);
// Replaces what openExternal does; for tests only. An empty function restores the platform's.
void setOpenExternalForTests(std::function<void(const QUrl&)> open);

}  // namespace calvera
