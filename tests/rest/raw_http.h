#pragma once
// Raw HTTP over a loopback socket for the REST tests: the bytes a client (or a web page's browser)
// sends, written as they are, and the replies read back one by one. Waits run the event loop, so the
// server may live on the test's own thread.

#include <QByteArray>
#include <QList>
#include <QTcpSocket>
#include <QtTest>

namespace RawHttp {

struct Reply
{
    int status = 0; // 0: none (yet)
    QByteArray head;
    QByteArray body;
};

class Client
{
public:
    explicit Client(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        connected = QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 60000);
    }

    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    // The next complete reply (a 1xx reply counts as one); status 0 when none came in time.
    Reply next(int timeoutMs = 10000)
    {
        Reply r;
        QTest::qWaitFor([&] { return take(&r); }, timeoutMs);
        return r;
    }

    bool waitClosed(int timeoutMs = 10000)
    {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }

    QTcpSocket socket;
    QByteArray received;
    bool connected = false;

private:
    bool take(Reply *r)
    {
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QByteArray head = received.left(end);
        qsizetype length = 0;
        for (const QByteArray &line : head.split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-length:"))
                length = l.mid(15).trimmed().toLongLong();
        }
        if (received.size() < end + 4 + length)
            return false;
        r->head = head;
        r->status = head.mid(9, 3).toInt();
        r->body = received.mid(end + 4, length);
        received.remove(0, end + 4 + length);
        return true;
    }
};

// The one reply to one request sent on a fresh connection.
inline Reply exchange(quint16 port, const QByteArray &request)
{
    Client c(port);
    c.send(request);
    return c.next();
}

} // namespace RawHttp
