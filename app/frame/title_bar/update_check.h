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

#include <optional>

namespace calvera {

// The name of the product's files on the download server.
inline constexpr const char* kProductKey = "calvera";
// The end of the installer's file name on this platform.
inline constexpr const char* kInstallerSuffix = "-setup.exe";
// The longest a request for the version file may take, from sending to the full answer.
inline constexpr int kUpdateRequestTimeoutMs = 6000;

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

// Starts one GET of versionFile and gives its pending result, a child of owner: the version on the
// server when it is newer than the program's own, else nothing. It never fails. Needs a
// QCoreApplication; UpdateService::check starts the one check of a run.
UpdateCheck* fetchLatestVersion(const QUrl& versionFile, QObject* owner);

}  // namespace calvera
