// The REST interface's HTTP server on real loopback sockets: which requests reach the handler
// (Host and Origin of this machine only), body and head limits, bodies in pieces, connections kept
// and closed.
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>
#include <vector>

#include <sys/socket.h>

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
        const RawHttp::Reply r = c.next(60000);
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
        QVERIFY(QTest::qWaitFor([&] { return c.received.contains("\r\n\r\n"); }, 60000));
        QVERIFY(c.received.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(c.received.endsWith("\r\n\r\n"));
        QVERIFY(c.received.contains("Content-Length: "));
    }

    // A head and a body each have their own time, however slowly their bytes trickle in: a byte now
    // and then keeps no connection open past it. (Only a lower bound on the time is checked.)
    void slowRequestsMeetTheirDeadline_data()
    {
        QTest::addColumn<QByteArray>("sent");    // at once
        QTest::addColumn<QByteArray>("trickle"); // then a byte at a time, every 100 ms
        QTest::addColumn<int>("deadlineMs");
        const int head = 600, body = 900;
        QTest::newRow("nothing sent") << QByteArray() << QByteArray() << head;
        QTest::newRow("half a head") << QByteArray("GET /hello HTTP/1.1\r\nHost: 127.0") << QByteArray() << head;
        QTest::newRow("head a byte at a time") << QByteArray() << QByteArray(get("X-Filler: " + QByteArray(200, 'x') + "\r\n" + kHost))
                                               << head;
        QTest::newRow("half a body") << QByteArray("POST /process HTTP/1.1\r\n" + kHost + "Content-Length: 1000\r\n\r\nabc")
                                     << QByteArray() << head + body;
        QTest::newRow("body a byte at a time") << QByteArray("POST /process HTTP/1.1\r\n" + kHost + "Content-Length: 1000\r\n\r\n")
                                               << QByteArray(1000, 'b') << head + body;
        QTest::newRow("after a reply") << get(kHost) << QByteArray() << head;
    }

    void slowRequestsMeetTheirDeadline()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, trickle);
        QFETCH(int, deadlineMs);
        LocalHttpServer::Limits limits;
        limits.headTimeoutMs = 600;
        limits.bodyTimeoutMs = 900;
        start(limits);
        RawHttp::Client c(port);
        QVERIFY(c.connected);
        QElapsedTimer connectedFor;
        connectedFor.start();
        c.send(withPort(sent, port));
        qsizetype at = 0;
        QTimer drip;
        connect(&drip, &QTimer::timeout, this, [&] {
            if (at < trickle.size() && c.socket.state() == QAbstractSocket::ConnectedState)
                c.send(trickle.mid(at++, 1));
        });
        drip.start(100);
        QVERIFY(c.waitClosed(120000));
        QVERIFY(connectedFor.elapsed() >= deadlineMs / 2);
        QVERIFY2(at < trickle.size() || trickle.isEmpty(), "the whole request went through");
        // Only a whole request is handled: the one answered before the connection went quiet.
        QCOMPARE(handled.size(), QTest::currentDataTag() == QByteArray("after a reply") ? 1 : 0);
    }

    // A client that sends its requests and then shuts its sending side still gets every reply.
    void halfClosedClientGetsItsReplies_data()
    {
        QTest::addColumn<QByteArray>("requests");
        QTest::addColumn<int>("replies");
        QTest::newRow("GET") << get(kHost) << 1;
        QTest::newRow("POST with a body") << post(kHost, "{\"input\":\"/x\"}") << 1;
        QTest::newRow("two requests") << get(kHost) + post(kHost, "abc") << 2;
        QTest::newRow("half a request") << QByteArray("GET /hello HTTP/1.1\r\n") << 0;
    }

    void halfClosedClientGetsItsReplies()
    {
        QFETCH(QByteArray, requests);
        QFETCH(int, replies);
        // Often: the reply once raced the client's end of sending and was lost.
        for (int round = 0; round < 25; ++round) {
            handled.clear();
            RawHttp::Client c(port);
            QVERIFY(c.connected);
            c.send(withPort(requests, port));
            QCOMPARE(::shutdown(int(c.socket.socketDescriptor()), SHUT_WR), 0);
            for (int i = 0; i < replies; ++i)
                QCOMPARE(c.next(60000).status, 200);
            QVERIFY(c.waitClosed(60000));
            QCOMPARE(handled.size(), replies);
        }
    }

    // Connections beyond the cap: the one that has waited longest without a request makes room, so a
    // newcomer is always served, and the server never holds more than its cap.
    void connectionsAreCapped()
    {
        LocalHttpServer::Limits limits;
        limits.maxConnections = 12;
        limits.reservedConnections = 3;
        start(limits);
        std::vector<std::unique_ptr<RawHttp::Client>> idle;
        for (int i = 0; i < 40; ++i) {
            idle.push_back(std::make_unique<RawHttp::Client>(port));
            idle.back()->send("GET /hel"); // a head that never ends
        }
        QTRY_VERIFY_WITH_TIMEOUT(server->openConnections() == 12, 60000);
        const RawHttp::Reply r = RawHttp::exchange(port, withPort(get(kHost), port));
        QCOMPARE(r.status, 200);
        QVERIFY(server->openConnections() <= 12);
        // The oldest went first; the newest still wait.
        QTRY_VERIFY_WITH_TIMEOUT(idle.front()->socket.state() == QAbstractSocket::UnconnectedState, 60000);
        QCOMPARE(idle.back()->socket.state(), QAbstractSocket::ConnectedState);
    }

    // A body announced but never sent holds nothing: 32 clients that each send only the head of a
    // 1 MB POST (the whole body budget, were it counted as announced) keep no real submission out.
    void silentBodiesHoldNothing()
    {
        LocalHttpServer::Limits limits;
        // The silent clients stay for as long as the test needs them, however slow the machine.
        limits.headTimeoutMs = limits.bodyTimeoutMs = 3600 * 1000;
        start(limits);
        const QByteArray head =
                withPort("POST /process HTTP/1.1\r\n" + kHost + "Content-Length: 1048576\r\n\r\n", port);
        std::vector<std::unique_ptr<RawHttp::Client>> silent;
        for (int i = 0; i < 32; ++i) {
            silent.push_back(std::make_unique<RawHttp::Client>(port));
            QVERIFY(silent.back()->connected);
            silent.back()->send(head + "{");
        }
        QTRY_COMPARE_WITH_TIMEOUT(server->bodiesInHand(), 32, 60000);
        RawHttp::Client real(port);
        for (int i = 0; i < 100; ++i) {
            const QByteArray body = "{\"input\":\"/v/" + QByteArray::number(i) + ".mp4\"}";
            real.send(withPort(post(kHost, body), port));
            const RawHttp::Reply r = real.next(60000);
            QVERIFY2(r.status == 200, qPrintable(QStringLiteral("submission %1: %2").arg(i).arg(r.status)));
            QCOMPARE(QJsonDocument::fromJson(r.body).object().value("size").toInt(), int(body.size()));
        }
        // The silent ones are all still there, holding their one byte each.
        QCOMPARE(server->bodiesInHand(), 32);
        QCOMPARE(server->heldBodyBytes(), 32);
        for (const auto &c : silent)
            QCOMPARE(c->socket.state(), QAbstractSocket::ConnectedState);
    }

    // Bodies held by all connections stay within the budget and a few connections stay free for
    // requests without a body; when a body finds no room, the one that has moved least recently gives
    // way (503, closed) and the newcomer is served.
    void stalledBodiesGiveWay_data()
    {
        QTest::addColumn<int>("maxConnections");
        QTest::addColumn<int>("reserved");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<int>("holders"); // clients that send the head of 100 KB and part of the body
        QTest::addColumn<int>("sent");    // body bytes each holder sends
        const qint64 mb = 1024 * 1024;
        QTest::newRow("bytes received") << 64 << 4 << 3 * 100 * 1024LL << 3 << 100000;
        QTest::newRow("places for bodies") << 8 << 3 << 64 * mb << 5 << 1;
    }

    void stalledBodiesGiveWay()
    {
        QFETCH(int, maxConnections);
        QFETCH(int, reserved);
        QFETCH(qint64, budget);
        QFETCH(int, holders);
        QFETCH(int, sent);
        LocalHttpServer::Limits limits;
        limits.maxConnections = maxConnections;
        limits.reservedConnections = reserved;
        limits.maxHeldBodyBytes = budget;
        limits.headTimeoutMs = limits.bodyTimeoutMs = 3600 * 1000;
        start(limits);
        const QByteArray head = withPort("POST /process HTTP/1.1\r\n" + kHost + "Content-Length: 102400\r\n\r\n", port);
        std::vector<std::unique_ptr<RawHttp::Client>> held;
        for (int i = 0; i < holders; ++i) {
            held.push_back(std::make_unique<RawHttp::Client>(port));
            held.back()->send(head + QByteArray(sent, 'a'));
            // One after another, so that the first is the one that has moved least recently.
            QTRY_COMPARE_WITH_TIMEOUT(server->heldBodyBytes(), (i + 1) * qint64(sent), 60000);
        }
        QCOMPARE(server->bodiesInHand(), holders);
        RawHttp::Client newcomer(port);
        newcomer.send(head + QByteArray(102400, 'b'));
        const RawHttp::Reply served = newcomer.next(60000);
        QCOMPARE(served.status, 200);
        QCOMPARE(QJsonDocument::fromJson(served.body).object().value("size").toInt(), 102400);
        // The first holder gave way; the others still hold their bodies.
        QCOMPARE(held.front()->next(60000).status, 503);
        QVERIFY(held.front()->waitClosed(60000));
        QVERIFY(server->heldBodyBytes() <= budget);
        QCOMPARE(server->bodiesInHand(), holders - 1);
        QCOMPARE(RawHttp::exchange(port, withPort(get(kHost), port)).status, 200);
        // A holder that sends the rest of its body is answered.
        held.back()->send(QByteArray(102400 - sent, 'a'));
        QCOMPARE(held.back()->next(60000).status, 200);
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
