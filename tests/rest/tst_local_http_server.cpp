// The REST interface's HTTP server on real loopback sockets: which requests reach the handler
// (Host and Origin of this machine only), body and head limits, bodies in pieces, connections kept
// and closed.
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "raw_http.h"
#include "tasks/local_http_server.h"

namespace {

// A request whose "PORT" is replaced with the server's port.
QByteArray withPort(QByteArray request, quint16 port)
{
    return request.replace("PORT", QByteArray::number(port));
}

QByteArray get(const QByteArray &fields)
{
    return "GET /hello HTTP/1.1\r\n" + fields + "\r\n";
}

QByteArray post(const QByteArray &fields, const QByteArray &body)
{
    return "POST /process HTTP/1.1\r\n" + fields + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
           + body;
}

const QByteArray kHost = "Host: 127.0.0.1:PORT\r\n";

} // namespace

class TestLocalHttpServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<LocalHttpServer> server;
    quint16 port = 0;
    QList<LocalHttpRequest> handled;

    void start(const LocalHttpServer::Limits &limits = LocalHttpServer::Limits())
    {
        server = std::make_unique<LocalHttpServer>(
                [this](const LocalHttpRequest &r) {
                    handled << r;
                    return QHttpServerResponse(QJsonObject{ { "path", r.path },
                                                            { "method", QString::fromLatin1(r.method) },
                                                            { "size", int(r.body.size()) } });
                },
                limits);
        QVERIFY(server->listen(0));
        port = server->serverPorts().value(0);
        QVERIFY(port != 0);
        handled.clear();
    }

private slots:
    void init() { start(); }
    void cleanup() { server.reset(); }

    void whoMayAsk_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");

        QTest::newRow("address and port") << get(kHost) << 200;
        QTest::newRow("localhost") << get("Host: localhost:PORT\r\n") << 200;
        QTest::newRow("localhost in capitals") << get("Host: LocalHost:PORT\r\n") << 200;
        QTest::newRow("another loopback address") << get("Host: 127.0.0.2:PORT\r\n") << 200;
        QTest::newRow("IPv6 loopback") << get("Host: [::1]:PORT\r\n") << 200;
        QTest::newRow("HTTP/1.0 with a host") << QByteArray("GET /hello HTTP/1.0\r\nHost: localhost:PORT\r\n\r\n")
                                              << 200;

        QTest::newRow("no host") << get("") << 403;
        QTest::newRow("HTTP/1.0 without host") << QByteArray("GET /hello HTTP/1.0\r\n\r\n") << 403;
        QTest::newRow("rebound DNS name") << get("Host: attacker.example:PORT\r\n") << 403;
        QTest::newRow("name that starts with localhost") << get("Host: localhost.attacker.example:PORT\r\n") << 403;
        QTest::newRow("name that holds the address") << get("Host: 127.0.0.1.nip.io:PORT\r\n") << 403;
        QTest::newRow("no port") << get("Host: 127.0.0.1\r\n") << 403;
        QTest::newRow("another port") << get("Host: 127.0.0.1:1\r\n") << 403;
        QTest::newRow("empty port") << get("Host: localhost:\r\n") << 403;
        QTest::newRow("IPv6 without brackets") << get("Host: ::1:PORT\r\n") << 403;
        QTest::newRow("IPv4 in brackets") << get("Host: [127.0.0.1]:PORT\r\n") << 403;
        QTest::newRow("address of the network") << get("Host: 192.168.1.20:PORT\r\n") << 403;
        QTest::newRow("two hosts") << get(kHost + "Host: attacker.example:PORT\r\n") << 403;

        // A page's "simple" cross-site POST: text/plain, no preflight, but the browser names the page.
        QTest::newRow("cross-site POST")
                << post(kHost + "Origin: http://attacker.example\r\nContent-Type: text/plain\r\n", "{\"input\":\"/x\"}")
                << 403;
        QTest::newRow("opaque origin") << post(kHost + "Origin: null\r\n", "{}") << 403;
        QTest::newRow("origin named like localhost")
                << post(kHost + "Origin: http://localhost.attacker.example\r\n", "{}") << 403;
        QTest::newRow("origin of another scheme") << post(kHost + "Origin: file://\r\n", "{}") << 403;
        QTest::newRow("two origins")
                << post(kHost + "Origin: http://localhost\r\nOrigin: http://attacker.example\r\n", "{}") << 403;
        QTest::newRow("page of this machine") << post(kHost + "Origin: http://localhost:3000\r\n", "{}") << 200;
        QTest::newRow("page of this server") << post(kHost + "Origin: http://127.0.0.1:PORT\r\n", "{}") << 200;
        QTest::newRow("https page on IPv6 loopback") << post(kHost + "Origin: https://[::1]\r\n", "{}") << 200;

        QTest::newRow("malformed request line") << QByteArray("GET /hello\r\n" + kHost + "\r\n") << 400;
        QTest::newRow("absolute target") << QByteArray("GET http://127.0.0.1:PORT/hello HTTP/1.1\r\n" + kHost + "\r\n")
                                         << 400;
        QTest::newRow("field without colon") << get(kHost + "Broken field\r\n") << 400;
        QTest::newRow("folded field") << get(kHost + "X-A: 1\r\n  continued\r\n") << 400;
        QTest::newRow("HTTP/2") << QByteArray("GET /hello HTTP/2.0\r\n" + kHost + "\r\n") << 505;
        QTest::newRow("length and chunks")
                << QByteArray("POST /p HTTP/1.1\r\n" + kHost + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n")
                << 400;
        QTest::newRow("unknown coding")
                << QByteArray("POST /p HTTP/1.1\r\n" + kHost + "Transfer-Encoding: gzip\r\n\r\n") << 501;
        QTest::newRow("length that is no number")
                << QByteArray("POST /p HTTP/1.1\r\n" + kHost + "Content-Length: -1\r\n\r\n") << 400;
        QTest::newRow("two lengths")
                << QByteArray("POST /p HTTP/1.1\r\n" + kHost + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab")
                << 400;
    }

    void whoMayAsk()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        const RawHttp::Reply r = RawHttp::exchange(port, withPort(request, port));
        QCOMPARE(r.status, status);
        QCOMPARE(handled.size(), status == 200 ? 1 : 0);
        if (status != 200)
            QVERIFY(r.body.isEmpty());
    }

    void refusedConnectionIsClosed()
    {
        RawHttp::Client c(port);
        c.send(withPort(post("Host: attacker.example:PORT\r\n", "{}") + get(kHost), port));
        QCOMPARE(c.next().status, 403);
        QVERIFY(c.waitClosed());
        QVERIFY(handled.isEmpty());
    }

    void bodyLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<int>("status");
        const qint64 mb = 1024 * 1024;
        QTest::newRow("1 MB") << mb << false << 200;
        QTest::newRow("1 MB and a byte") << mb + 1 << false << 413;
        QTest::newRow("1 MB in chunks") << mb << true << 200;
        QTest::newRow("1 MB and a byte in chunks") << mb + 1 << true << 413;
        QTest::newRow("8 MB") << 8 * mb << false << 413;
    }

    // The whole body is sent at once, as most clients do: a refused one is still answered.
    void bodyLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, chunked);
        QFETCH(int, status);
        const QByteArray body(size, 'a');
        QByteArray request = withPort("POST /process HTTP/1.1\r\n" + kHost, port);
        if (chunked) {
            request += "Transfer-Encoding: chunked\r\n\r\n";
            for (qint64 at = 0; at < size; at += 100000) {
                const QByteArray piece = body.mid(at, 100000);
                request += QByteArray::number(piece.size(), 16) + ";ext=1\r\n" + piece + "\r\n";
            }
            request += "0\r\nX-Trailer: t\r\n\r\n";
        } else {
            request += "Content-Length: " + QByteArray::number(size) + "\r\n\r\n" + body;
        }
        RawHttp::Client c(port);
        c.send(request);
        const RawHttp::Reply r = c.next(30000);
        QCOMPARE(r.status, status);
        if (status == 200) {
            QCOMPARE(handled.size(), 1);
            QCOMPARE(handled.first().body, body);
        } else {
            QVERIFY(handled.isEmpty());
            QVERIFY(c.waitClosed());
        }
    }

    // A client that asks first sends its body only when it may; a body too large is refused at once.
    void expectContinue()
    {
        RawHttp::Client c(port);
        c.send(withPort("POST /process HTTP/1.1\r\n" + kHost + "Expect: 100-continue\r\nContent-Length: 5\r\n\r\n",
                        port));
        QCOMPARE(c.next().status, 100);
        QVERIFY(handled.isEmpty());
        c.send("hello");
        const RawHttp::Reply r = c.next();
        QCOMPARE(r.status, 200);
        QCOMPARE(handled.value(0).body, QByteArray("hello"));

        RawHttp::Client big(port);
        big.send(withPort("POST /process HTTP/1.1\r\n" + kHost + "Expect: 100-continue\r\nContent-Length: 2000000\r\n\r\n",
                          port));
        QCOMPARE(big.next().status, 413);
        QVERIFY(big.waitClosed());
    }

    void headLimit()
    {
        const RawHttp::Reply r =
                RawHttp::exchange(port, withPort(get(kHost + "X-Filler: " + QByteArray(20000, 'x') + "\r\n"), port));
        QCOMPARE(r.status, 431);
        QVERIFY(handled.isEmpty());
    }

    void requestsOnOneConnection()
    {
        RawHttp::Client c(port);
        // One at a time, then three written at once: each answered in order on the same connection.
        c.send(withPort(post(kHost, "abc"), port));
        QCOMPARE(c.next().status, 200);
        c.send(withPort(get(kHost) + "GET /progress/%7Babc%7D?x=1 HTTP/1.1\r\n" + kHost + "\r\n"
                                + post(kHost, "defg"),
                        port));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(c.next().status, 200);
        QCOMPARE(c.socket.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(handled.size(), 4);
        QCOMPARE(handled.at(0).body, QByteArray("abc"));
        QCOMPARE(handled.at(1).path, QStringLiteral("/hello"));
        QCOMPARE(handled.at(2).path, QStringLiteral("/progress/{abc}"));
        QCOMPARE(handled.at(2).method, QByteArray("GET"));
        QCOMPARE(handled.at(3).body, QByteArray("defg"));

        // A client that says so gets its connection closed after the reply.
        c.send(withPort(get(kHost + "Connection: close\r\n"), port));
        const RawHttp::Reply last = c.next();
        QCOMPARE(last.status, 200);
        QVERIFY(last.head.contains("Connection: close"));
        QVERIFY(c.waitClosed());
    }

    void headRequestHasNoBody()
    {
        RawHttp::Client c(port);
        c.send(withPort("HEAD /hello HTTP/1.1\r\n" + kHost + "\r\n", port));
        QVERIFY(QTest::qWaitFor([&] { return c.received.contains("\r\n\r\n"); }, 10000));
        QVERIFY(c.received.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(c.received.endsWith("\r\n\r\n"));
        QVERIFY(c.received.contains("Content-Length: "));
    }

    void idleConnectionsAreClosed_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing sent") << QByteArray();
        QTest::newRow("half a head") << QByteArray("GET /hello HTTP/1.1\r\nHost: 127.0");
        QTest::newRow("half a body") << QByteArray("POST /process HTTP/1.1\r\n" + kHost + "Content-Length: 10\r\n\r\nabc");
        QTest::newRow("after a reply") << get(kHost);
    }

    void idleConnectionsAreClosed()
    {
        QFETCH(QByteArray, sent);
        LocalHttpServer::Limits limits;
        limits.idleTimeoutMs = 300;
        start(limits);
        RawHttp::Client c(port);
        QVERIFY(c.connected);
        QElapsedTimer connectedFor;
        connectedFor.start();
        c.send(withPort(sent, port));
        QVERIFY(c.waitClosed(20000));
        QVERIFY(connectedFor.elapsed() >= 250);
    }

    void serverClosesItsConnections()
    {
        RawHttp::Client c(port);
        c.send(withPort(get(kHost), port));
        QCOMPARE(c.next().status, 200); // the connection stays open after it
        server->close();
        QVERIFY(c.waitClosed());
        QVERIFY(server->serverPorts().isEmpty());
    }
};

QTEST_MAIN(TestLocalHttpServer)
#include "tst_local_http_server.moc"
