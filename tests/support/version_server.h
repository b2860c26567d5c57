#pragma once
// A small HTTP server on the loopback interface that stands in for the download server: it answers
// every request with one configured reply, after a delay; with a trickle interval, the status line
// and headers go at once and the body one byte per interval. It keeps the head of each request.

#include "frame/update_version.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <utility>

namespace calvera::test {

// The program's own version with its last number raised by one: a newer version.
inline QString newerVersion() {
    QStringList parts = appVersion().split(u'.');
    while (parts.size() < 3) parts << QStringLiteral("0");
    parts[2] = QString::number(parts[2].toLongLong() + 1);
    return parts.mid(0, 3).join(u'.');
}

class VersionServer : public QTcpServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
        int trickleMs = 0;
        bool contentLength = true;
    };

    explicit VersionServer(Reply reply) : reply_(std::move(reply)) {
        if (!listen(QHostAddress::LocalHost)) qFatal("test server cannot listen");
        connect(this, &QTcpServer::newConnection, this, &VersionServer::accept);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    const QList<QByteArray>& requests() const { return requests_; }

private:
    void accept() {
        while (QTcpSocket* socket = nextPendingConnection()) {
            socket->setParent(this);
            auto head = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                head->append(socket->readAll());
                if (!head->contains("\r\n\r\n") || socket->property("answered").toBool()) return;
                socket->setProperty("answered", true);
                requests_ << head->left(head->indexOf("\r\n\r\n"));
                QTimer::singleShot(reply_.delayMs, socket, [this, socket] { answer(socket); });
            });
        }
    }

    void answer(QTcpSocket* socket) {
        QByteArray headers = "HTTP/1.1 " + QByteArray::number(reply_.status) + " Status\r\n";
        if (reply_.contentLength)
            headers += "Content-Length: " + QByteArray::number(reply_.body.size()) + "\r\n";
        headers += "Content-Type: text/plain\r\nConnection: close\r\n\r\n";
        if (reply_.trickleMs <= 0) {
            socket->write(headers + reply_.body);
            socket->disconnectFromHost();
            return;
        }
        socket->write(headers);
        auto* drip = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(drip, &QTimer::timeout, socket, [this, socket, sent, drip] {
            if (*sent < reply_.body.size()) socket->write(reply_.body.mid((*sent)++, 1));
            if (*sent == reply_.body.size()) {
                drip->stop();
                socket->disconnectFromHost();
            }
        });
        drip->start(reply_.trickleMs);
    }

    Reply reply_;
    QList<QByteArray> requests_;
};

}  // namespace calvera::test
