#include "frame/title_bar/update_check.h"

#include "frame/update_version.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

namespace calvera {

namespace {

QString& baseOverride() {
    static QString base;
    return base;
}

// The check of this run; never replaced while it lives.
QPointer<UpdateCheck>& updateCheck() {
    static QPointer<UpdateCheck> check;
    return check;
}

std::function<void(const QUrl&)>& externalOpener() {
    static std::function<void(const QUrl&)> open;
    return open;
}

QUrl downloadsUrl(const QString& file) {
    QString base = downloadBase();
    while (base.endsWith(u'/')) base.chop(1);
    return QUrl(base + QStringLiteral("/downloads/") + file);
}

}  // namespace

QString downloadBase() {
    const QString& base = baseOverride();
    return base.isEmpty() ? QStringLiteral(CALVERA_DOWNLOAD_BASE) : base;
}

void setDownloadBaseForTests(const QString& base) { baseOverride() = base; }

QUrl versionFileUrl() {
    return downloadsUrl(QString::fromLatin1(kProductKey) + QStringLiteral(".version"));
}

QUrl installerUrl() {
    return downloadsUrl(QString::fromLatin1(kProductKey) + QString::fromLatin1(kInstallerSuffix));
}

void UpdateCheck::finish(std::optional<QString> version) {
    if (finished_) return;
    finished_ = true;
    version_ = std::move(version);
    Q_EMIT finished();
}

UpdateCheck* fetchLatestVersion() {
    auto* check = new UpdateCheck(QCoreApplication::instance());
    auto* network = new QNetworkAccessManager(check);

    QNetworkRequest request(versionFileUrl());
    // A plain GET: no cookies either way, nothing from a cache. Certificates are checked as usual.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Uncompressed, so that the limit on the body below holds for what the server sends.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = network->get(request);

    // The limit holds for the whole request, also when the server keeps sending slowly.
    auto* deadline = new QTimer(check);
    deadline->setSingleShot(true);
    // A coarse timer may fire up to 5 % early.
    deadline->setTimerType(Qt::PreciseTimer);
    QPointer<QNetworkReply> running(reply);
    QObject::connect(deadline, &QTimer::timeout, check, [running] {
        if (running && running->isRunning()) running->abort();
    });
    deadline->start(kUpdateRequestTimeoutMs);

    // The body is outside input: reading stops as soon as it is longer than a version file can be.
    auto body = std::make_shared<QByteArray>();
    const auto tooLong = [](qint64 size) { return size > kMaxVersionFileBytes; };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLong] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && tooLong(length.toLongLong()) && reply->isRunning()) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLong] {
        body->append(reply->read(kMaxVersionFileBytes + 1 - body->size()));
        if (tooLong(body->size()) && reply->isRunning()) reply->abort();
    });

    QObject::connect(reply, &QNetworkReply::finished, check, [check, network, reply, body, deadline] {
        deadline->stop();
        std::optional<QString> newer;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status == 200) {
            body->append(reply->read(kMaxVersionFileBytes + 1 - body->size()));
            const std::optional<QString> version = versionFromBody(*body);
            if (version && isNewerVersion(*version)) newer = version;
        }
        reply->deleteLater();
        network->deleteLater();
        deadline->deleteLater();
        check->finish(std::move(newer));
    });
    return check;
}

UpdateCheck* checkForUpdate() {
    QPointer<UpdateCheck>& check = updateCheck();
    if (!check) check = fetchLatestVersion();
    return check;
}

void forgetUpdateChecksForTests() { updateCheck() = nullptr; }

void openExternal(const QUrl& address) {
    if (const auto& open = externalOpener()) {
        open(address);
        return;
    }
    QDesktopServices::openUrl(address);
}

void setOpenExternalForTests(std::function<void(const QUrl&)> open) {
    externalOpener() = std::move(open);
}

}  // namespace calvera
