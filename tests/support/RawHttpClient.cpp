#include "RawHttpClient.h"

#include <QDeadlineTimer>

QByteArray RawHttpClient::Response::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool RawHttpClient::connectTo(quint16 port, const QHostAddress &source)
{
    if (!source.isNull() && !m_socket.bind(source)) {
        return false;
    }
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return m_socket.waitForConnected(5000);
}

bool RawHttpClient::connectToPath(const QString &path)
{
    m_unix = true;
    m_local.connectToServer(path);
    return m_local.waitForConnected(5000);
}

bool RawHttpClient::isOpen() const
{
    return m_unix ? m_local.state() == QLocalSocket::ConnectedState
                  : m_socket.state() == QAbstractSocket::ConnectedState;
}

QIODevice &RawHttpClient::device()
{
    return m_unix ? static_cast<QIODevice &>(m_local) : m_socket;
}

bool RawHttpClient::waitForReadyRead(int timeoutMs)
{
    return m_unix ? m_local.waitForReadyRead(timeoutMs) : m_socket.waitForReadyRead(timeoutMs);
}

bool RawHttpClient::waitForBytesWritten(int timeoutMs)
{
    return m_unix ? m_local.waitForBytesWritten(timeoutMs)
                  : m_socket.waitForBytesWritten(timeoutMs);
}

bool RawHttpClient::send(const QByteArray &bytes)
{
    if (device().write(bytes) != bytes.size()) {
        return false;
    }
    while (device().bytesToWrite() > 0) {
        if (!waitForBytesWritten(5000)) {
            return false;
        }
    }
    return true;
}

bool RawHttpClient::fill(int timeoutMs)
{
    // Waiting to write may already have read what arrived meanwhile.
    if (device().bytesAvailable() == 0 && !waitForReadyRead(timeoutMs)) {
        m_buffer += device().readAll();
        return false;
    }
    m_buffer += device().readAll();
    return true;
}

std::optional<RawHttpClient::Response> RawHttpClient::readResponse(bool toHead, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype end = -1;
    while ((end = m_buffer.indexOf("\r\n\r\n")) < 0) {
        if (!fill(int(deadline.remainingTime()))) {
            if ((end = m_buffer.indexOf("\r\n\r\n")) >= 0) {
                break;
            }
            return std::nullopt;
        }
    }
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    m_buffer.remove(0, end + 4);
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    if (statusLine.size() < 2 || !statusLine.first().startsWith("HTTP/1.")) {
        return std::nullopt;
    }
    Response response;
    response.status = statusLine.at(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            response.headers.append(
                {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
    }
    if (toHead || response.status == 304 || response.status == 204) {
        return response;
    }
    const QByteArray length = response.header("Content-Length");
    if (length.isEmpty()) {
        return std::nullopt; // the server under test always sends one
    }
    const qsizetype size = length.toLongLong();
    while (m_buffer.size() < size) {
        if (!fill(int(deadline.remainingTime()))) {
            if (m_buffer.size() >= size) {
                break;
            }
            return std::nullopt;
        }
    }
    response.body = m_buffer.left(size);
    m_buffer.remove(0, size);
    return response;
}

bool RawHttpClient::closedWithin(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (isOpen() && !deadline.hasExpired()) {
        m_buffer += device().readAll();
        waitForReadyRead(int(deadline.remainingTime()));
    }
    return !isOpen();
}

QByteArray RawHttpClient::get(const QByteArray &extraHeaders, const QByteArray &path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}
