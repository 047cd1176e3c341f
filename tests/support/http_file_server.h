#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests that download: each path answers
// with a file, a status, a redirect, a body without length, a connection dropped midway, or a
// transfer that stalls halfway until the test ends. It runs in the test's event loop.
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class HttpFileServer : public QObject
{
public:
    enum Kind { File, Status, Redirect, NoLength, Drop, Stall };
    struct Route
    {
        Kind kind = File;
        QByteArray body;
        int status = 200;
        QByteArray location;
    };

    HttpFileServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &HttpFileServer::accept);
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QString url(const QString &path) const { return base() + path; }

    void serve(const QString &path, const QByteArray &body) { m_routes[path] = {File, body, 200, {}}; }
    void status(const QString &path, int code) { m_routes[path] = {Status, "not here", code, {}}; }
    void redirect(const QString &path, const QString &location) { m_routes[path] = {Redirect, {}, 302, location.toUtf8()}; }
    void noLength(const QString &path, const QByteArray &body) { m_routes[path] = {NoLength, body, 200, {}}; }
    // Announces the whole body, sends its first half and closes the connection.
    void drop(const QString &path, const QByteArray &body) { m_routes[path] = {Drop, body, 200, {}}; }
    // Announces the whole body, sends its first half (in two steps) and then nothing more.
    void stall(const QString &path, const QByteArray &body) { m_routes[path] = {Stall, body, 200, {}}; }

    // How many requests each path got.
    int hits(const QString &path) const { return m_hits.value(path); }
    int totalHits() const
    {
        int n = 0;
        for (int h : m_hits)
            n += h;
        return n;
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void onRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_pending[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_pending.remove(socket);
        const QString path = requestLine.size() > 1 ? QString::fromUtf8(requestLine[1]) : QString();
        m_hits[path] += 1;
        respond(socket, m_routes.value(path, Route{Status, "not here", 404, {}}));
    }

    static QByteArray reason(int status)
    {
        switch (status) {
        case 200: return "OK";
        case 302: return "Found";
        case 404: return "Not Found";
        default: return "Status";
        }
    }

    void respond(QTcpSocket *socket, const Route &route)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reason(route.status) + "\r\n";
        head += "Connection: close\r\nContent-Type: application/octet-stream\r\n";
        if (route.kind == Redirect)
            head += "Location: " + route.location + "\r\n";
        if (route.kind != NoLength)
            head += "Content-Length: " + QByteArray::number(route.kind == Redirect ? 0 : route.body.size()) + "\r\n";
        head += "\r\n";
        socket->write(head);
        switch (route.kind) {
        case File:
        case Status:
        case NoLength:
            socket->write(route.body);
            socket->disconnectFromHost();
            break;
        case Redirect:
            socket->disconnectFromHost();
            break;
        case Drop:
            socket->write(route.body.left(route.body.size() / 2));
            socket->flush();
            socket->disconnectFromHost();
            break;
        case Stall: {
            // The last bytes trickle in over two seconds: a client reports progress at most every
            // 100 ms or so, and then reports where the transfer stands.
            const QByteArray half = route.body.left(route.body.size() / 2);
            const int tail = qMin(1000, int(half.size()));
            socket->write(half.left(half.size() - tail));
            QPointer<QTcpSocket> guard(socket);
            for (int piece = 0; piece < 10; ++piece) {
                const QByteArray bytes = half.right(tail).mid(piece * tail / 10, tail / 10 + (piece == 9 ? tail % 10 : 0));
                QTimer::singleShot(200 * (piece + 1), this, [guard, bytes] {
                    if (guard)
                        guard->write(bytes);
                });
            }
            break;
        }
        }
    }

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QHash<QString, int> m_hits;
    QHash<QTcpSocket *, QByteArray> m_pending;
};
