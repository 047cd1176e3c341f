#pragma once
// A small HTTP client for the REST interface tests: real requests over the loopback interface.

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTcpServer>
#include <QTimer>

namespace RestTest {

struct Reply
{
    int status = 0; // 0: no answer
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// A port nobody listens on right now, written to the setting the server reads.
inline quint16 useFreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QSettings(QStringLiteral("kelvo"), QStringLiteral("lqxocr")).setValue(QStringLiteral("rest/port"), int(port));
    return port;
}

inline Reply request(const QByteArray &method, const QString &url, const QByteArray &body = QByteArray(),
                     int timeoutMs = 60000)
{
    QNetworkAccessManager nam;
    QNetworkRequest req{ QUrl(url) };
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    Reply r;
    if (reply->isFinished()) {
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.body = reply->readAll();
    }
    reply->deleteLater();
    return r;
}

inline QString base(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace RestTest
