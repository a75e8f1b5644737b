#include "net/HttpConnection.h"

#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimerEvent>
#include <utility>

namespace {

// What one read takes from the socket's buffer; a usual reply fits in one.
constexpr qsizetype kReadChunk = 32 * 1024;

bool isTargetText(QByteArrayView target)
{
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f) {
            return false;
        }
    }
    return !target.isEmpty();
}

} // namespace

HttpConnection::HttpConnection(const QUrl &origin, FinishHandler onFinished, QObject *parent)
    : QObject(parent)
    , m_onFinished(std::move(onFinished))
{
    openSocket(origin);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::openSocket(const QUrl &origin)
{
    const bool tls = origin.scheme() == u"https";
    QString host = origin.host();
    quint16 port = quint16(origin.port(tls ? 443 : 80));

    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(origin));
    const QNetworkProxy proxy =
        proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first();
    QNetworkProxy socketProxy(QNetworkProxy::NoProxy);
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        if (tls && proxy.type() == QNetworkProxy::HttpProxy) {
            // The socket tunnels through CONNECT; TLS runs end to end inside.
            socketProxy = proxy;
        } else if (!tls) {
            // Plain http is forwarded: the proxy gets the whole URL.
            m_forwardProxy = true;
            host = proxy.hostName();
            port = proxy.port();
            if (!proxy.user().isEmpty()) {
                const QByteArray credentials =
                    (proxy.user() + u':' + proxy.password()).toUtf8().toBase64();
                m_proxyAuthorization = "Proxy-Authorization: Basic " + credentials + "\r\n";
            }
        }
        break;
    case QNetworkProxy::Socks5Proxy:
        socketProxy = proxy;
        break;
    case QNetworkProxy::NoProxy:
    case QNetworkProxy::DefaultProxy:
    case QNetworkProxy::FtpCachingProxy:
        break;
    }

    m_readBuffer.resize(kReadChunk);
    QSslSocket *ssl = tls ? new QSslSocket(this) : nullptr;
    m_socket = ssl ? ssl : new QTcpSocket(this);
    // Without a proxy of its own the socket would ask the factory again.
    m_socket->setProxy(socketProxy);
    // What Qt may hold before we read it: a hostile body costs no more.
    m_socket->setReadBufferSize(HttpClient::kReadBufferSize);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpConnection::onSocketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpConnection::onDisconnected);
    if (ssl) {
        connect(ssl, &QSslSocket::encrypted, this, &HttpConnection::onReady);
        // Default verification: a certificate error ends the handshake.
        ssl->connectToHostEncrypted(host, port);
    } else {
        connect(m_socket, &QTcpSocket::connected, this, &HttpConnection::onReady);
        m_socket->connectToHost(host, port);
    }
}

void HttpConnection::send(HttpRequest &&request, QByteArrayView headerBlock)
{
    m_request = std::move(request);
    m_parser.reset(m_request.bodyLimit);
    m_leftover = false;
    m_error.clear();
    m_reused = m_served > 0;

    const QUrl &url = m_request.url;
    QByteArray target;
    if (m_forwardProxy) {
        target = url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    } else {
        target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty()) {
            target = "/";
        }
        if (url.hasQuery()) {
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        }
    }

    m_pending.resize(0);
    m_pending.reserve(4 + target.size() + 11 + m_proxyAuthorization.size() + headerBlock.size() +
                      2);
    m_pending.append("GET ").append(target).append(" HTTP/1.1\r\n");
    m_pending.append(m_proxyAuthorization).append(headerBlock).append("\r\n");

    m_phase = m_connected ? Phase::Busy : Phase::Connecting;
    m_deadline.start(int(qBound(qint64(0), m_request.deadline.remainingTime(), qint64(INT_MAX))),
                     Qt::CoarseTimer, this);
    if (!isTargetText(target)) {
        // Whatever the address holds, it never writes a line of its own. The
        // handler runs from the event loop, as for any other failure.
        m_refusal = QStringLiteral("The address %1 cannot be requested").arg(urlText());
        m_phase = Phase::Busy;
        m_deadline.start(0, this);
        return;
    }
    if (m_connected) {
        writePending();
    }
}

bool HttpConnection::isReusable() const
{
    return m_phase == Phase::Idle && m_parser.keepAlive() && !m_leftover &&
           m_socket->state() == QAbstractSocket::ConnectedState;
}

bool HttpConnection::isIdleAndOpen() const
{
    return m_phase == Phase::Idle && m_socket->state() == QAbstractSocket::ConnectedState &&
           m_socket->bytesAvailable() == 0;
}

void HttpConnection::close()
{
    m_deadline.stop();
    m_phase = Phase::Closed;
    m_socket->abort();
}

void HttpConnection::abandon()
{
    m_abandoned = true;
    close();
}

void HttpConnection::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_deadline.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_deadline.stop();
    if (!m_refusal.isEmpty()) {
        failWith(std::exchange(m_refusal, QString()));
    } else if (m_phase == Phase::Busy || m_phase == Phase::Connecting) {
        failWith(QStringLiteral("The request to %1 timed out after %2 s")
                     .arg(urlText())
                     .arg(double(m_request.deadlineLength.count()) / 1000.0));
    }
}

void HttpConnection::onReady()
{
    m_connected = true;
    if (m_phase == Phase::Connecting) {
        m_phase = Phase::Busy;
        writePending();
    }
}

void HttpConnection::writePending()
{
    m_socket->write(m_pending);
    // Out now rather than on the next turn of the event loop.
    m_socket->flush();
}

void HttpConnection::onReadyRead()
{
    if (m_phase != Phase::Busy) {
        if (m_phase == Phase::Idle) {
            // Bytes nobody asked for: this connection can carry nothing more.
            close();
        }
        return;
    }
    // A handler may send the next request on this connection: then the
    // rest of what is buffered is its response.
    while (m_phase == Phase::Busy && !m_abandoned && m_socket->bytesAvailable() > 0) {
        const qint64 n = m_socket->read(m_readBuffer.data(),
                                        qMin(m_socket->bytesAvailable(), qint64(kReadChunk)));
        if (n <= 0) {
            return;
        }
        take(QByteArrayView(m_readBuffer.constData(), n));
    }
}

void HttpConnection::take(QByteArrayView bytes)
{
    const qsizetype used = m_parser.feed(bytes);
    switch (m_parser.state()) {
    case HttpResponseParser::State::Complete:
        m_leftover = used < bytes.size() || m_socket->bytesAvailable() > 0;
        finish(Outcome::Response);
        break;
    case HttpResponseParser::State::Failed:
        failWith(describeParserFailure());
        break;
    case HttpResponseParser::State::Head:
    case HttpResponseParser::State::Body:
        break;
    }
}

void HttpConnection::onSocketError()
{
    if (m_phase == Phase::Idle) {
        // The server closed an idle connection; the next request opens another.
        close();
        return;
    }
    if (m_phase == Phase::Closed) {
        return;
    }
    const QAbstractSocket::SocketError error = m_socket->error();
    // What arrived with the close is still to be read.
    onReadyRead();
    if (m_phase != Phase::Busy && m_phase != Phase::Connecting) {
        return;
    }
    // The server may close a kept connection just as we reuse it; asking
    // again is safe for a GET, and only before any of its response came.
    if (m_reused && m_connected && !m_parser.receivedAny()) {
        finish(Outcome::ClosedUnused);
        return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError && m_parser.receivedAny()) {
        m_parser.endOfStream();
        if (m_parser.state() == HttpResponseParser::State::Complete) {
            finish(Outcome::Response);
        } else {
            failWith(describeParserFailure());
        }
        return;
    }
    // Qt's own text, in the user's language; it does not say which server.
    failWith(QStringLiteral("%1 (%2)").arg(m_socket->errorString(), urlText()));
}

void HttpConnection::onDisconnected()
{
    // Normally after errorOccurred; a close without an error ends the same way.
    if (m_phase == Phase::Idle) {
        close();
    } else if (m_phase == Phase::Busy || m_phase == Phase::Connecting) {
        onSocketError();
    }
}

void HttpConnection::finish(Outcome outcome)
{
    m_deadline.stop();
    m_outcome = outcome;
    if (outcome == Outcome::Response) {
        ++m_served;
        m_phase = Phase::Idle;
    } else {
        close();
    }
    if (m_abandoned) {
        return;
    }
    // The handler at the end may destroy our owner; it then leaves us to a
    // later deletion (see HttpClient's destructor).
    m_inCallback = true;
    m_onFinished(this);
    m_inCallback = false;
}

void HttpConnection::failWith(const QString &description)
{
    m_error = description;
    finish(Outcome::Failed);
}

QString HttpConnection::describeParserFailure() const
{
    switch (m_parser.failure()) {
    case HttpResponseParser::Failure::Malformed:
        return QStringLiteral("The reply from %1 is not valid HTTP: %2")
            .arg(urlText(), QLatin1StringView(m_parser.failureDetail()));
    case HttpResponseParser::Failure::HeadTooLarge:
        return QStringLiteral("The reply from %1 has a head larger than %2 bytes")
            .arg(urlText())
            .arg(HttpResponseParser::kHeadLimit);
    case HttpResponseParser::Failure::AnnouncedTooLarge:
        return QStringLiteral("The reply from %1 announces %2 bytes, more than %3")
            .arg(urlText())
            .arg(m_parser.contentLength())
            .arg(m_parser.bodyLimit());
    case HttpResponseParser::Failure::BodyTooLarge:
        return QStringLiteral("The reply from %1 is larger than %2 bytes")
            .arg(urlText())
            .arg(m_parser.bodyLimit());
    case HttpResponseParser::Failure::Truncated:
        if (!m_parser.hasHead()) {
            return QStringLiteral("The connection to %1 closed in the middle of the reply")
                .arg(urlText());
        }
        if (m_parser.contentLength() >= 0) {
            return QStringLiteral(
                       "The reply from %1 is truncated: the connection closed after %2 of %3 bytes")
                .arg(urlText())
                .arg(m_parser.bodyReceived())
                .arg(m_parser.contentLength());
        }
        return QStringLiteral(
                   "The reply from %1 is truncated: the connection closed before its last chunk")
            .arg(urlText());
    case HttpResponseParser::Failure::None:
        break;
    }
    return QStringLiteral("The reply from %1 cannot be read").arg(urlText());
}

QString HttpConnection::urlText() const
{
    return m_request.url.toDisplayString();
}
