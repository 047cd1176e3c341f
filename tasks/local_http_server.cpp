#include "tasks/local_http_server.h"

#include <QDebug>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cstring>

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
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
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
class HttpConnection : public QObject
{
public:
    HttpConnection(QTcpSocket *socket, LocalHttpServer *server)
        : QObject(server), m_socket(socket), m_server(server)
    {
        socket->setParent(this);
        // Unread input stays bounded: the kernel holds back what does not fit.
        socket->setReadBufferSize(server->limits().maxHeadBytes + 64 * 1024);
        m_idle.setSingleShot(true);
        m_idle.setInterval(server->limits().idleTimeoutMs);
        connect(&m_idle, &QTimer::timeout, this, &HttpConnection::end);
        connect(socket, &QTcpSocket::readyRead, this, [this] {
            m_idle.start();
            process();
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            m_idle.start();
            process();
        });
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        m_idle.start();
        process();
    }

private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Closing };

    void process()
    {
        while (m_socket->state() == QAbstractSocket::ConnectedState) {
            // One reply at a time goes out before the next request is read.
            if (m_socket->bytesToWrite() > 0)
                return;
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
            if (!more)
                return;
        }
    }

    // Takes a line ending in LF (a CR before it dropped) from the socket, at most maxBytes long with
    // its end. False while it is not all there, or when it is too long (*tooLong).
    bool readLine(int maxBytes, QByteArray *line, bool *tooLong)
    {
        *tooLong = false;
        const QByteArray peek = m_socket->peek(qMin<qint64>(m_socket->bytesAvailable(), maxBytes));
        const qsizetype end = peek.indexOf('\n');
        if (end < 0) {
            *tooLong = peek.size() >= maxBytes;
            return false;
        }
        *line = m_socket->read(end + 1);
        line->chop(1);
        if (line->endsWith('\r'))
            line->chop(1);
        return true;
    }

    bool readHead()
    {
        const int maxHead = m_server->limits().maxHeadBytes;
        const QByteArray peek = m_socket->peek(qMin<qint64>(m_socket->bytesAvailable(), maxHead));
        // Empty lines before a request are allowed and skipped.
        qsizetype start = 0;
        while (start < peek.size() && (peek.at(start) == '\r' || peek.at(start) == '\n'))
            ++start;
        if (start > 0) {
            m_socket->skip(start);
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
        const QByteArray head = m_socket->read(end + endLength);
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

        const quint16 port = m_socket->localPort();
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
        if (expect == "100-continue" && !m_http10)
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        if (m_state == State::Body && m_remaining == 0)
            return dispatch();
        return true;
    }

    // Body bytes of a fixed-length body or of one chunk.
    bool readBody()
    {
        const qint64 n = qMin(m_remaining, m_socket->bytesAvailable());
        if (n <= 0)
            return false;
        m_request.body += m_socket->read(n);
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
        reply(int(response.statusCode()), response.mimeType(), head ? QByteArray() : response.data(),
              response.data().size());
        m_state = m_keepAlive ? State::Head : State::Closing;
        return true;
    }

    void reply(int status, const QByteArray &mimeType, const QByteArray &body, qsizetype length)
    {
        QByteArray out = (m_http10 ? "HTTP/1.0 " : "HTTP/1.1 ") + QByteArray::number(status) + ' '
                         + reasonPhrase(status) + "\r\n";
        if (!mimeType.isEmpty())
            out += "Content-Type: " + mimeType + "\r\n";
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
        out += m_keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        out += "\r\n";
        out += body;
        m_socket->write(out);
    }

    // Refuses the request in hand: the reply goes out and the connection ends, since what follows
    // on it can no longer be read as requests.
    bool refuse(int status)
    {
        m_keepAlive = false;
        m_request = LocalHttpRequest();
        reply(status, QByteArray(), QByteArray(), 0);
        m_state = State::Closing;
        return true;
    }

    // The reply is out: end our side, drop whatever the client still sends, and close when it
    // closes or after a short while.
    void linger()
    {
        if (!m_shutDown) {
            m_shutDown = true;
            m_socket->flush();
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
            QTimer::singleShot(kLingerMs, this, &HttpConnection::end);
        }
        m_socket->skip(m_socket->bytesAvailable());
    }

    void end()
    {
        m_socket->abort();
        deleteLater();
    }

    QTcpSocket *m_socket;
    const LocalHttpServer *m_server;
    QTimer m_idle;
    State m_state = State::Head;
    LocalHttpRequest m_request;
    qint64 m_remaining = 0;
    int m_trailerBytes = 0;
    bool m_http10 = false;
    bool m_keepAlive = true;
    bool m_shutDown = false;
};

} // namespace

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
    for (const QHostAddress &address : { QHostAddress(QHostAddress::LocalHost),
                                         QHostAddress(QHostAddress::LocalHostIPv6) }) {
        auto *tcp = new QTcpServer(this);
        const quint16 wanted = (port == 0 && !m_listeners.isEmpty()) ? m_listeners.first()->serverPort() : port;
        if (tcp->listen(address, wanted)) {
            connect(tcp, &QTcpServer::newConnection, this, [this, tcp] { acceptConnections(tcp); });
            m_listeners << tcp;
        } else {
            qDebug() << "REST interface cannot listen on" << address.toString() << wanted << tcp->errorString();
            delete tcp;
        }
    }
    return !m_listeners.isEmpty();
}

void LocalHttpServer::close()
{
    for (QTcpServer *l : std::as_const(m_listeners))
        delete l;
    m_listeners.clear();
    const QObjectList connections = children();
    for (QObject *child : connections)
        delete dynamic_cast<HttpConnection *>(child);
}

QList<quint16> LocalHttpServer::serverPorts() const
{
    QList<quint16> ports;
    for (const QTcpServer *l : m_listeners)
        if (l->isListening())
            ports << l->serverPort();
    return ports;
}

void LocalHttpServer::acceptConnections(QTcpServer *listener)
{
    while (QTcpSocket *socket = listener->nextPendingConnection())
        new HttpConnection(socket, this);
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
