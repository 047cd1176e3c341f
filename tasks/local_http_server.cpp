#include "tasks/local_http_server.h"

#include <QDebug>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sys/socket.h>

namespace {

// How long a connection that was refused is still read (and what it sends dropped) before it is
// closed, so that the client sees the reply rather than a reset.
constexpr int kLingerMs = 2000;
// A chunk-size line longer than this is no chunk-size line.
constexpr int kMaxChunkLine = 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
        if (!ok)
            return false;
    }
    return true;
}

bool isDigits(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool isLoopbackName(const QString &name, bool bracketed)
{
    if (!bracketed && name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    if (!address.setAddress(name))
        return false;
    // An IPv6 address is written in brackets, an IPv4 address never is.
    if (bracketed != (address.protocol() == QAbstractSocket::IPv6Protocol))
        return false;
    return address.isLoopback();
}

// One accepted connection: reads requests one after another, answers each in order.
//
// It reads and writes its socket itself rather than through QTcpSocket, which closes the connection
// as soon as it reads the client's end of sending and so drops a reply still on its way to a client
// that sent its request and then shut its sending side ("half-closed").
class HttpConnection : public QObject
{
public:
    HttpConnection(int fd, LocalHttpServer *server, quint16 localPort)
        : QObject(server),
          m_fd(fd),
          m_server(server),
          m_localPort(localPort),
          m_readable(fd, QSocketNotifier::Read),
          m_writable(fd, QSocketNotifier::Write)
    {
        m_writable.setEnabled(false);
        connect(&m_readable, &QSocketNotifier::activated, this, [this] { onReadable(); });
        connect(&m_writable, &QSocketNotifier::activated, this, [this] {
            flushOut();
            process();
        });
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, &HttpConnection::end);
        m_deadline.start(server->limits().headTimeoutMs);
    }

    ~HttpConnection() override { closeSocket(); }

    // Nothing of a request is in hand and no reply is on its way: a connection that may be closed to
    // make room for another without losing anything but its client's patience.
    bool isWaiting() const { return (m_state == State::Head && m_out.isEmpty()) || m_state == State::Closing; }
    bool isClosing() const { return m_state == State::Closing; }
    // A body is being received: the connection holds one of the places for bodies.
    bool holdsBody() const { return m_holdsBody; }
    // When its body last moved, on the server's count of body events: the lowest has stalled longest.
    quint64 bodyMark() const { return m_bodyMark; }

    // Another body needs the room this one holds: its request is refused (503) and the connection
    // ends once the reply is out.
    void giveWay()
    {
        if (m_fd < 0 || !m_holdsBody)
            return;
        refuse(503);
        process();
    }

    // Closes at once, whatever it was doing.
    void end()
    {
        if (m_fd < 0)
            return;
        closeSocket();
        m_server->forget(this);
        deleteLater();
    }

private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Closing };

    // What unread input may hold: a head at most, and a little of a body.
    int inputCapacity() const { return m_server->limits().maxHeadBytes + 64 * 1024; }

    void closeSocket()
    {
        if (m_fd < 0)
            return;
        m_readable.setEnabled(false);
        m_writable.setEnabled(false);
        m_deadline.stop();
        endBody();
        ::close(m_fd);
        m_fd = -1;
    }

    void onReadable()
    {
        if (m_fd < 0)
            return;
        const qsizetype room = inputCapacity() - m_in.size();
        if (room <= 0 && m_state != State::Closing) {
            m_readable.setEnabled(false); // the kernel holds back what does not fit
            return;
        }
        char buffer[64 * 1024];
        const size_t want = m_state == State::Closing ? sizeof buffer : size_t(qMin<qsizetype>(room, sizeof buffer));
        const ssize_t n = ::recv(m_fd, buffer, want, 0);
        if (n > 0) {
            if (m_state != State::Closing)
                m_in.append(buffer, n);
        } else if (n == 0) {
            m_inputEnded = true;
            m_readable.setEnabled(false);
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            end();
            return;
        }
        process();
    }

    void process()
    {
        if (m_fd < 0)
            return;
        for (;;) {
            // One reply at a time goes out before the next request is read.
            if (!m_out.isEmpty())
                break;
            bool more = false;
            switch (m_state) {
            case State::Head: more = readHead(); break;
            case State::Body:
            case State::ChunkData: more = readBody(); break;
            case State::ChunkSize: more = readChunkSize(); break;
            case State::ChunkEnd: more = readChunkEnd(); break;
            case State::Trailer: more = readTrailer(); break;
            case State::Closing: linger(); return;
            }
            if (m_fd < 0)
                return;
            if (!more)
                break;
        }
        if (m_inputEnded && m_out.isEmpty()) {
            // The client sends nothing more and every request it completed has its reply.
            end();
            return;
        }
        m_readable.setEnabled(!m_inputEnded && m_in.size() < inputCapacity());
    }

    QByteArray take(qsizetype n)
    {
        const QByteArray out = m_in.left(n);
        m_in.remove(0, out.size());
        return out;
    }

    void send(const QByteArray &bytes)
    {
        m_out += bytes;
        flushOut();
    }

    void flushOut()
    {
        while (m_fd >= 0 && !m_out.isEmpty()) {
            const ssize_t n = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL);
            if (n > 0) {
                m_out.remove(0, n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                m_writable.setEnabled(true);
                return;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // The client is gone: nothing can reach it any more.
            QTimer::singleShot(0, this, &HttpConnection::end);
            m_writable.setEnabled(false);
            return;
        }
        m_writable.setEnabled(false);
        if (m_out.isEmpty() && m_replyPending) {
            m_replyPending = false;
            // The reply is out: the next request's head has its own time.
            m_deadline.start(m_server->limits().headTimeoutMs);
        }
    }

    // Takes a line ending in LF (a CR before it dropped) from the socket, at most maxBytes long with
    // its end. False while it is not all there, or when it is too long (*tooLong).
    bool readLine(int maxBytes, QByteArray *line, bool *tooLong)
    {
        *tooLong = false;
        const QByteArray peek = m_in.left(maxBytes);
        const qsizetype end = peek.indexOf('\n');
        if (end < 0) {
            *tooLong = peek.size() >= maxBytes;
            return false;
        }
        *line = take(end + 1);
        line->chop(1);
        if (line->endsWith('\r'))
            line->chop(1);
        return true;
    }

    bool readHead()
    {
        const int maxHead = m_server->limits().maxHeadBytes;
        const QByteArray peek = m_in.left(maxHead);
        // Empty lines before a request are allowed and skipped.
        qsizetype start = 0;
        while (start < peek.size() && (peek.at(start) == '\r' || peek.at(start) == '\n'))
            ++start;
        if (start > 0) {
            m_in.remove(0, start);
            return true;
        }
        qsizetype end = -1;
        int endLength = 0;
        const qsizetype crlf = peek.indexOf("\n\r\n");
        const qsizetype lf = peek.indexOf("\n\n");
        if (crlf >= 0 && (lf < 0 || crlf < lf)) {
            end = crlf;
            endLength = 3;
        } else if (lf >= 0) {
            end = lf;
            endLength = 2;
        }
        if (end < 0) {
            if (peek.size() >= maxHead)
                refuse(431);
            return false;
        }
        const QByteArray head = take(end + endLength);
        return startRequest(head);
    }

    bool startRequest(const QByteArray &head)
    {
        QList<QByteArray> lines = head.split('\n');
        for (QByteArray &l : lines)
            if (l.endsWith('\r'))
                l.chop(1);
        const QList<QByteArray> requestLine = lines.value(0).split(' ');
        if (requestLine.size() != 3 || !isToken(requestLine.at(0)) || !requestLine.at(1).startsWith('/'))
            return refuse(400);
        const QByteArray version = requestLine.at(2);
        if (!version.startsWith("HTTP/") || version.size() != 8 || version.at(6) != '.')
            return refuse(400);
        m_http10 = version == "HTTP/1.0";
        if (!m_http10 && version != "HTTP/1.1")
            return refuse(505);

        m_request = LocalHttpRequest();
        m_request.method = requestLine.at(0);
        QByteArray target = requestLine.at(1);
        const qsizetype query = target.indexOf('?');
        if (query >= 0)
            target.truncate(query);
        m_request.path = QUrl::fromPercentEncoding(target);

        QList<QByteArray> hosts, origins, lengths;
        QByteArray transferEncoding, expect;
        bool close = m_http10, keepAlive = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray &line = lines.at(i);
            if (line.isEmpty())
                continue;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0 || line.at(0) == ' ' || line.at(0) == '\t')
                return refuse(400); // no field, or a folded line
            const QByteArray name = line.left(colon).toLower();
            if (!isToken(name))
                return refuse(400);
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "host")
                hosts << value;
            else if (name == "origin")
                origins << value;
            else if (name == "content-length")
                lengths << value;
            else if (name == "transfer-encoding")
                transferEncoding += (transferEncoding.isEmpty() ? "" : ",") + value.toLower();
            else if (name == "expect")
                expect = value.toLower();
            else if (name == "connection") {
                for (const QByteArray &option : value.toLower().split(',')) {
                    if (option.trimmed() == "close")
                        close = true;
                    else if (option.trimmed() == "keep-alive")
                        keepAlive = true;
                }
            }
            // Every other field is of no use here and is dropped.
        }
        m_keepAlive = m_http10 ? (keepAlive && !close) : !close;

        const quint16 port = m_localPort;
        if (hosts.size() != 1 || !LocalHttpServer::isLoopbackHost(hosts.first(), port))
            return refuse(403);
        if (origins.size() > 1 || (origins.size() == 1 && !LocalHttpServer::isLoopbackOrigin(origins.first())))
            return refuse(403);

        const qint64 maxBody = m_server->limits().maxBodyBytes;
        m_request.body.clear();
        if (!transferEncoding.isEmpty()) {
            if (!lengths.isEmpty() || m_http10)
                return refuse(400);
            if (transferEncoding != "chunked")
                return refuse(501);
            m_state = State::ChunkSize;
        } else if (!lengths.isEmpty()) {
            for (const QByteArray &l : lengths)
                if (!isDigits(l) || l != lengths.first())
                    return refuse(400);
            bool ok = false;
            const qint64 length = lengths.first().size() > 18 ? -1 : lengths.first().toLongLong(&ok);
            if (!ok || length > maxBody)
                return refuse(413);
            m_remaining = length;
            m_state = State::Body;
        } else {
            return dispatch();
        }
        // The body is held until its request is answered: bodies of all connections together stay
        // within the server's budget, counted in bytes received (a body announced but not sent holds
        // nothing), and a few connections stay free for requests without one.
        if (m_state != State::Body || m_remaining > 0) {
            if (!m_server->reserveBody(this, 0))
                return refuse(503);
            m_holdsBody = true;
            m_bodyMark = m_server->nextBodyMark();
        }
        m_deadline.start(m_server->limits().bodyTimeoutMs);
        if (expect == "100-continue" && !m_http10)
            send("HTTP/1.1 100 Continue\r\n\r\n");
        if (m_state == State::Body && m_remaining == 0)
            return dispatch();
        return true;
    }

    // Body bytes of a fixed-length body or of one chunk.
    bool readBody()
    {
        const qint64 n = qMin<qint64>(m_remaining, m_in.size());
        if (n <= 0)
            return false;
        // Only what has arrived is held (and counted): the announced length is no promise.
        if (!m_server->reserveBody(this, n))
            return refuse(503);
        m_reserved += n;
        m_bodyMark = m_server->nextBodyMark();
        m_request.body += take(n);
        m_remaining -= n;
        if (m_remaining > 0)
            return true;
        if (m_state == State::ChunkData) {
            m_state = State::ChunkEnd;
            return true;
        }
        return dispatch();
    }

    bool readChunkSize()
    {
        QByteArray line;
        bool tooLong = false;
        if (!readLine(kMaxChunkLine, &line, &tooLong))
            return tooLong ? refuse(400) : false;
        const qsizetype extension = line.indexOf(';');
        const QByteArray hex = (extension >= 0 ? line.left(extension) : line).trimmed();
        bool ok = !hex.isEmpty() && hex.size() <= 15;
        const qint64 size = ok ? hex.toLongLong(&ok, 16) : -1;
        if (!ok || hex.startsWith('-') || hex.startsWith('+'))
            return refuse(400);
        if (m_request.body.size() + size > m_server->limits().maxBodyBytes)
            return refuse(413);
        m_remaining = size;
        m_state = size == 0 ? State::Trailer : State::ChunkData;
        m_trailerBytes = 0;
        return true;
    }

    bool readChunkEnd()
    {
        QByteArray line;
        bool tooLong = false;
        if (!readLine(2, &line, &tooLong))
            return tooLong ? refuse(400) : false;
        if (!line.isEmpty())
            return refuse(400);
        m_state = State::ChunkSize;
        return true;
    }

    bool readTrailer()
    {
        const int maxHead = m_server->limits().maxHeadBytes;
        QByteArray line;
        bool tooLong = false;
        if (!readLine(maxHead - m_trailerBytes, &line, &tooLong))
            return tooLong ? refuse(431) : false;
        m_trailerBytes += int(line.size()) + 2;
        if (!line.isEmpty())
            return true; // trailer fields are of no use here
        return dispatch();
    }

    bool dispatch()
    {
        const QHttpServerResponse response = m_server->handler()(m_request);
        const bool head = m_request.method == "HEAD";
        m_request = LocalHttpRequest(); // nothing of the request outlives its reply
        endBody();
        QByteArray fields;
        for (const QByteArray &allow : response.headers("Allow"))
            fields += "Allow: " + allow + "\r\n";
        reply(int(response.statusCode()), response.mimeType(), head ? QByteArray() : response.data(),
              response.data().size(), fields);
        m_state = m_keepAlive ? State::Head : State::Closing;
        return true;
    }

    void reply(int status, const QByteArray &mimeType, const QByteArray &body, qsizetype length,
               const QByteArray &fields = QByteArray())
    {
        QByteArray out = (m_http10 ? "HTTP/1.0 " : "HTTP/1.1 ") + QByteArray::number(status) + ' '
                         + reasonPhrase(status) + "\r\n";
        if (!mimeType.isEmpty())
            out += "Content-Type: " + mimeType + "\r\n";
        out += fields;
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
        out += m_keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        out += "\r\n";
        out += body;
        // The reply has as long to go out as a head has to come in.
        m_replyPending = true;
        m_deadline.start(m_server->limits().headTimeoutMs);
        send(out);
    }

    // Refuses the request in hand: the reply goes out and the connection ends, since what follows
    // on it can no longer be read as requests.
    bool refuse(int status)
    {
        m_keepAlive = false;
        m_request = LocalHttpRequest();
        endBody();
        reply(status, QByteArray(), QByteArray(), 0);
        m_state = State::Closing;
        return true;
    }

    // The body's place and bytes go back to the server.
    void endBody()
    {
        if (m_holdsBody)
            m_server->releaseBody(this, m_reserved);
        m_holdsBody = false;
        m_reserved = 0;
    }

    // The reply is out: end our side, drop whatever the client still sends, and close when it
    // closes or after a short while.
    void linger()
    {
        if (!m_shutDown) {
            m_shutDown = true;
            ::shutdown(m_fd, SHUT_WR);
            m_deadline.start(kLingerMs);
        }
        m_in.clear();
        if (m_inputEnded)
            end();
        else
            m_readable.setEnabled(true);
    }

    int m_fd;
    LocalHttpServer *m_server;
    quint16 m_localPort;
    QSocketNotifier m_readable;
    QSocketNotifier m_writable;
    QTimer m_deadline;   // the head, the body, the reply: each has its own time, however slowly it moves
    QByteArray m_in;     // read, not yet parsed
    QByteArray m_out;    // to be written
    bool m_inputEnded = false; // the client has shut its sending side
    bool m_replyPending = false;
    qint64 m_reserved = 0;     // body bytes received and held against the server's budget
    bool m_holdsBody = false;  // the connection holds one of the places for bodies
    quint64 m_bodyMark = 0;    // the server's body event count when the body last moved
    State m_state = State::Head;
    LocalHttpRequest m_request;
    qint64 m_remaining = 0;
    int m_trailerBytes = 0;
    bool m_http10 = false;
    bool m_keepAlive = true;
    bool m_shutDown = false;
};

} // namespace

// Hands each accepted socket to the server as it is, without a QTcpSocket around it.
class LocalHttpListener : public QTcpServer
{
public:
    LocalHttpListener(LocalHttpServer *server) : QTcpServer(server), m_server(server) {}

protected:
    void incomingConnection(qintptr fd) override { m_server->accept(int(fd), serverPort()); }

private:
    LocalHttpServer *m_server;
};

LocalHttpServer::LocalHttpServer(Handler handler, QObject *parent)
    : LocalHttpServer(std::move(handler), Limits(), parent)
{
}

LocalHttpServer::LocalHttpServer(Handler handler, const Limits &limits, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_limits(limits)
{
}

LocalHttpServer::~LocalHttpServer()
{
    close();
}

bool LocalHttpServer::listen(quint16 port)
{
    m_addressInUse = false;
    const QHostAddress addresses[] = { QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6) };
    for (const QHostAddress &address : addresses) {
        const bool listening = std::any_of(m_listeners.cbegin(), m_listeners.cend(),
                                           [&](const QTcpServer *l) { return l->serverAddress() == address; });
        if (listening)
            continue;
        // Without the IPv4 loopback there is no interface: ::1 alone would serve no ordinary client.
        const bool ipv4 = address.protocol() == QAbstractSocket::IPv4Protocol;
        if (!ipv4 && m_listeners.isEmpty())
            break;
        auto *tcp = new LocalHttpListener(this);
        // The address is taken even while connections of a process that ended a moment ago still
        // linger on it (Qt's listener reuses the address on this platform; it is said here too).
        const quint16 wanted = (port == 0 && !m_listeners.isEmpty()) ? m_listeners.first()->serverPort() : port;
        if (tcp->listen(address, wanted)) {
            connect(tcp, &QTcpServer::acceptError, this, [this, tcp](QAbstractSocket::SocketError error) {
                // Out of descriptors for a moment (the process opens files of its own): the listener
                // pauses, and takes up accepting again shortly, so the interface never stops for good.
                qDebug() << "REST interface cannot accept a connection:" << error;
                QTimer::singleShot(100, tcp, [tcp] { tcp->resumeAccepting(); });
            });
            m_listeners << tcp;
        } else {
            qDebug() << "REST interface cannot listen on" << address.toString() << wanted << tcp->errorString();
            m_addressInUse = m_addressInUse || tcp->serverError() == QAbstractSocket::AddressInUseError;
            delete tcp;
        }
    }
    m_maxConnections = connectionLimit(m_limits);
    return !m_listeners.isEmpty();
}

int LocalHttpServer::connectionLimit(const Limits &limits)
{
    // A quarter of the descriptors the process may open at most: the rest stays for media files,
    // models, threads and the window, whatever clients do.
    rlimit files{};
    int fromDescriptors = limits.maxConnections;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        fromDescriptors = int(std::min<rlim_t>(files.rlim_cur / 4, rlim_t(limits.maxConnections)));
    return std::max(limits.reservedConnections + 1, fromDescriptors);
}

void LocalHttpServer::raiseFileLimit()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max)
        return;
    const rlim_t before = files.rlim_cur;
    files.rlim_cur = files.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
        qDebug() << "cannot raise the open-file limit from" << quint64(before) << "to" << quint64(files.rlim_max);
}

void LocalHttpServer::close()
{
    for (QTcpServer *l : std::as_const(m_listeners))
        delete l;
    m_listeners.clear();
    const QList<QObject *> connections = m_connections;
    m_connections.clear();
    for (QObject *c : connections)
        delete c;
    m_heldBodyBytes = 0;
    m_bodies = 0;
}

QList<quint16> LocalHttpServer::serverPorts() const
{
    QList<quint16> ports;
    for (const QTcpServer *l : m_listeners)
        if (l->isListening())
            ports << l->serverPort();
    return ports;
}

void LocalHttpServer::accept(int fd, quint16 localPort)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        ::close(fd);
        return;
    }
    if (m_connections.size() >= m_maxConnections) {
        // Full: the connection that has waited longest without a request in hand makes room (a
        // client that sends its head a byte at a time cannot hold a place for ever); when every
        // place carries a request, the newcomer is told to come back later.
        HttpConnection *room = nullptr;
        for (QObject *o : std::as_const(m_connections)) {
            auto *c = static_cast<HttpConnection *>(o);
            if (c->isClosing()) {
                room = c;
                break;
            }
            if (!room && c->isWaiting())
                room = c;
        }
        if (!room) {
            static const QByteArray busy = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                           "Connection: close\r\n\r\n";
            ::send(fd, busy.constData(), size_t(busy.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            return;
        }
        room->end();
    }
    m_connections << new HttpConnection(fd, this, localPort);
}

void LocalHttpServer::forget(QObject *connection)
{
    m_connections.removeOne(connection);
}

bool LocalHttpServer::reserveBody(QObject *connection, qint64 bytes)
{
    const bool starts = bytes == 0;
    const auto fits = [&] {
        return (!starts || m_bodies < m_maxConnections - m_limits.reservedConnections)
               && m_heldBodyBytes + bytes <= m_limits.maxHeldBodyBytes;
    };
    // No room: the body that has moved least recently gives way, however many a client announced or
    // left half sent, so that a body that does not arrive cannot keep the others out for long.
    while (!fits()) {
        HttpConnection *stalled = nullptr;
        for (QObject *o : std::as_const(m_connections)) {
            auto *c = static_cast<HttpConnection *>(o);
            if (c != connection && c->holdsBody() && (!stalled || c->bodyMark() < stalled->bodyMark()))
                stalled = c;
        }
        if (!stalled)
            return false;
        stalled->giveWay();
    }
    if (starts)
        ++m_bodies;
    m_heldBodyBytes += bytes;
    return true;
}

void LocalHttpServer::releaseBody(QObject *connection, qint64 bytes)
{
    Q_UNUSED(connection);
    m_bodies = std::max(0, m_bodies - 1);
    m_heldBodyBytes = std::max<qint64>(0, m_heldBodyBytes - std::max<qint64>(0, bytes));
}

int LocalHttpServer::openConnections() const
{
    return int(m_connections.size());
}

bool LocalHttpServer::isLoopbackHost(const QByteArray &host, quint16 port)
{
    QByteArray name;
    QByteArray portText;
    bool bracketed = false;
    if (host.startsWith('[')) {
        const qsizetype close = host.indexOf(']');
        if (close < 0)
            return false;
        name = host.mid(1, close - 1);
        const QByteArray rest = host.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(':'))
                return false;
            portText = rest.mid(1);
            if (portText.isEmpty())
                return false;
        }
        bracketed = true;
    } else {
        const qsizetype colon = host.indexOf(':');
        name = colon < 0 ? host : host.left(colon);
        if (colon >= 0) {
            portText = host.mid(colon + 1);
            if (portText.isEmpty())
                return false;
        }
    }
    if (portText.isEmpty()) {
        if (port != 80)
            return false;
    } else if (!isDigits(portText) || portText.size() > 5 || portText.toUInt() != port) {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                        || c == ':' || c == '-';
        if (!ok)
            return false;
    }
    return !name.isEmpty() && isLoopbackName(QString::fromLatin1(name), bracketed);
}

bool LocalHttpServer::isLoopbackOrigin(const QByteArray &origin)
{
    const QUrl url(QString::fromLatin1(origin), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    if (!url.userInfo().isEmpty() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    const bool bracketed = host.contains(QLatin1Char(':'));
    return isLoopbackName(host, bracketed);
}
