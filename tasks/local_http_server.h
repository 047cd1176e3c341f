#pragma once
// The HTTP/1.1 server of the local REST interface.
//
// It listens on the loopback interface only and lets a request reach its handler only when the
// request comes from a program on this machine rather than from a web page the user has open:
// - its Host names a loopback name or address with the server's port (else 403: a page reached
//   through a rebound DNS name carries its own name there);
// - its Origin, when present, is a loopback origin (else 403: a browser adds it to the "simple"
//   cross-site POST a page can send without asking);
// - its body is at most 1 MB (else 413, answered from the head, before the body is read).
// Of a request only the method, the path and the body reach the handler; the other header fields
// are read past and dropped.
//
// No client can wear it down: a request's head must arrive whole within 30 s and its body within
// 60 s more, however slowly the bytes trickle in; open connections are capped (at most a quarter of
// the process's descriptors, so that media files, models and threads always find theirs), and at the
// cap the connection that has waited longest without a request in hand makes room for the new one;
// bodies held by all connections together stay within a budget, counted in the bytes received (a
// body announced but never sent holds nothing of it), and a few connections stay free for requests
// without a body ("/hello", "/progress"); when a body finds no room, the body that has moved least
// recently gives way (its request gets 503), so that stalled bodies cannot keep the others out. A client that sends its request and then shuts
// its sending side still gets its reply.
//
// Qt's QHttpServer of this Qt version has no hook before its routing (the handler sees the request
// only after the whole body has been buffered, however large), no body limit and no idle timeout,
// so this small server owns the connection; the replies are still QHttpServerResponse values.

#include <QByteArray>
#include <QHttpServerResponse>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTcpServer;

// What a handler gets of one request.
struct LocalHttpRequest
{
    QByteArray method; // as sent ("GET", "POST", ...)
    QString path;      // percent-decoded, without query
    QByteArray body;
};

class LocalHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        qint64 maxBodyBytes = 1024 * 1024;
        int maxHeadBytes = 16 * 1024; // request line and header fields
        int headTimeoutMs = 30000;    // for a whole head, from the connection or the previous reply
        int bodyTimeoutMs = 60000;    // for a whole body, from the end of its head
        int maxConnections = 256;     // further bounded by the descriptors the process may open
        int reservedConnections = 8;  // of those, kept from requests with a body
        qint64 maxHeldBodyBytes = 32 * 1024 * 1024; // bodies of all connections together
    };
    using Handler = std::function<QHttpServerResponse(const LocalHttpRequest &)>;

    explicit LocalHttpServer(Handler handler, QObject *parent = nullptr);
    LocalHttpServer(Handler handler, const Limits &limits, QObject *parent = nullptr);
    ~LocalHttpServer() override;

    // Listens on 127.0.0.1 and ::1 (port 0: a free port, the same on both); true when it listens on
    // 127.0.0.1 (::1 is added where the machine has it). Called again, it tries the addresses it
    // does not listen on yet. Reasons for an address it could not take are logged.
    bool listen(quint16 port);
    // Stops listening and closes every connection.
    void close();
    // The ports it listens on (empty when it does not).
    QList<quint16> serverPorts() const;

    const Limits &limits() const { return m_limits; }
    const Handler &handler() const { return m_handler; }
    int openConnections() const;
    qint64 heldBodyBytes() const { return m_heldBodyBytes; }
    // The cap on open connections for these limits under the process's current open-file limit.
    static int connectionLimit(const Limits &limits);
    // Whether the last listen() found an address taken by another socket (worth trying again).
    bool addressInUse() const { return m_addressInUse; }

    // Raises the process's soft open-file limit to its hard limit.
    static void raiseFileLimit();

    // For the server's own connections and listeners.
    void accept(int fd, quint16 localPort);
    void forget(QObject *connection);
    // A connection begins a body (bytes 0: takes one of the places for bodies) or receives bytes of
    // it; false when there is no room even after stalled bodies gave way.
    bool reserveBody(QObject *connection, qint64 bytes);
    // The connection's body ends (answered, refused or closed): its place and bytes go back.
    void releaseBody(QObject *connection, qint64 bytes);
    quint64 nextBodyMark() { return ++m_bodyEvents; }
    // Connections receiving a body.
    int bodiesInHand() const { return m_bodies; }

    // A Host field value that names this machine's loopback interface with this port ("localhost",
    // an address of 127.0.0.0/8, "[::1]"; the port may be left out only where it is 80).
    static bool isLoopbackHost(const QByteArray &host, quint16 port);
    // An Origin field value of a page served from the loopback interface (any port, http or https).
    static bool isLoopbackOrigin(const QByteArray &origin);

private:
    Handler m_handler;
    Limits m_limits;
    QList<QTcpServer *> m_listeners;
    QList<QObject *> m_connections; // in the order they came
    int m_maxConnections = 256;
    int m_bodies = 0;               // connections holding a body
    qint64 m_heldBodyBytes = 0;
    quint64 m_bodyEvents = 0;       // body starts and arrivals, counted: their order tells the stalled
    bool m_addressInUse = false;
};
