/*
 * Builds the version file's and the installer's addresses from one base, and holds the check, the
 * texts and the opener that callers share. Text and opener functions can be replaced; while none
 * is set, placeholders are just filled and addresses go to the desktop's handler.
 */
#include "frame/title_bar/update_service.h"

#include "frame/title_bar/update_check.h"

#include <QDesktopServices>

#include <utility>

namespace calvera {

namespace {

// Every trailing slash goes first, so "base//" and "base" both give "base/downloads/" plus the
// file name.
QUrl downloadsUrl(QString base, const QString& file) {
    while (base.endsWith(u'/')) base.chop(1);
    return QUrl(base + QStringLiteral("/downloads/") + file);
}

}  // namespace

UpdateService::UpdateService(const QString& downloadBase, QObject* parent)
    : QObject(parent),
      downloadBase_(downloadBase.isEmpty() ? QStringLiteral(CALVERA_DOWNLOAD_BASE) : downloadBase) {}

QUrl UpdateService::versionFileUrl() const {
    return downloadsUrl(downloadBase_, QString::fromLatin1(kProductKey) + QStringLiteral(".version"));
}

QUrl UpdateService::installerUrl() const {
    return downloadsUrl(downloadBase_, QString::fromLatin1(kProductKey) + QString::fromLatin1(kInstallerSuffix));
}

UpdateCheck* UpdateService::check() {
    // The QPointer becomes null if the check is destroyed, so only then would a later call start
    // another.
    if (!check_) check_ = fetchLatestVersion(versionFileUrl(), this);
    return check_;
}

QString UpdateService::text(const QString& text, const TextArgs& args) const {
    return text_ ? text_(text, args) : fillPlaceholders(text, args);
}

void UpdateService::setTextFunction(TextFunction text) { text_ = std::move(text); }

void UpdateService::openExternal(const QUrl& address) const {
    if (open_) {
        open_(address);
        return;
    }
    QDesktopServices::openUrl(address);
}

void UpdateService::setOpener(Opener open) { open_ = std::move(open); }

}  // namespace calvera
