#include "frame/title_bar/update_check.h"

#include "frame/update_version.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

namespace calvera {

void UpdateCheck::finish(std::optional<QString> version) {
    if (finished_) return;
    finished_ = true;
    version_ = std::move(version);
    Q_EMIT finished();
}

UpdateCheck* fetchLatestVersion(const QUrl& versionFile, QObject* owner) {
    auto* check = new UpdateCheck(owner);
    auto* network = new QNetworkAccessManager(check);

    QNetworkRequest request(versionFile);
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

    // The body is outside input: reading stops as soon as it is longer than a version file can be,
    // and the reply holds no more than that between two reads, whatever arrives at once.
    reply->setReadBufferSize(kMaxVersionFileBytes + 1);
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

}  // namespace calvera
