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
// Connections that stay silent for 30 s are closed. Of a request only the method, the path and the
// body reach the handler; the other header fields are read past and dropped.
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
        int idleTimeoutMs = 30000;
    };
    using Handler = std::function<QHttpServerResponse(const LocalHttpRequest &)>;

    explicit LocalHttpServer(Handler handler, QObject *parent = nullptr);
    LocalHttpServer(Handler handler, const Limits &limits, QObject *parent = nullptr);
    ~LocalHttpServer() override;

    // Listens on 127.0.0.1 and ::1 (port 0: a free port, the same on both); true when it listens on
    // at least one of them. Reasons for an address it could not take are logged.
    bool listen(quint16 port);
    // Stops listening and closes every connection.
    void close();
    // The ports it listens on (empty when it does not).
    QList<quint16> serverPorts() const;

    const Limits &limits() const { return m_limits; }
    const Handler &handler() const { return m_handler; }

    // A Host field value that names this machine's loopback interface with this port ("localhost",
    // an address of 127.0.0.0/8, "[::1]"; the port may be left out only where it is 80).
    static bool isLoopbackHost(const QByteArray &host, quint16 port);
    // An Origin field value of a page served from the loopback interface (any port, http or https).
    static bool isLoopbackOrigin(const QByteArray &origin);

private:
    void acceptConnections(QTcpServer *listener);

    Handler m_handler;
    Limits m_limits;
    QList<QTcpServer *> m_listeners;
};
