#include "tickerd/TickerServer.h"

#include "TarvexConfig.h"
#include "net/ZlibCodec.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>
#include <QtDebug>

namespace {

QByteArray headerValue(const QHttpServerRequest &request, QByteArrayView name)
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

} // namespace

TickerServer::TickerServer(quint32 seed, double usdToCny, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_generator(seed, usdToCny)
{}

quint16 TickerServer::defaultPort()
{
    return quint16(QUrl(QStringLiteral(TARVEX_BASE_URL)).port(80));
}

bool TickerServer::acceptsGzip(const QByteArray &acceptEncoding)
{
    std::optional<bool> gzip;
    std::optional<bool> any;
    for (const QByteArray &item : acceptEncoding.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        const QByteArray coding = parts.first().trimmed().toLower();
        bool allowed = true;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray parameter = parts[i].trimmed().toLower();
            if (parameter.startsWith("q=")) {
                allowed = parameter.mid(2).toDouble() > 0;
            }
        }
        if (coding == "gzip" || coding == "x-gzip") {
            gzip = allowed;
        } else if (coding == "*") {
            any = allowed;
        }
    }
    return gzip.value_or(any.value_or(false));
}

bool TickerServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    if (request.url().path() != QLatin1StringView(kPath)) {
        respond(request, socket, 404, "text/plain; charset=utf-8", "Not found\n");
        return true;
    }
    if (request.method() != QHttpServerRequest::Method::Get) {
        respond(request, socket, 405, "text/plain; charset=utf-8", "Only GET is served\n",
                {{"Allow", "GET"}});
        return true;
    }
    const QByteArray document =
        m_source    ? m_source->current().json
        : m_fixture ? *m_fixture
                    : QJsonDocument(m_generator.next()).toJson(QJsonDocument::Compact);
    if (acceptsGzip(headerValue(request, "Accept-Encoding"))) {
        respond(request, socket, 200, "application/json; charset=utf-8",
                ZlibCodec::compress(document, ZlibCodec::Format::Gzip),
                {{"Content-Encoding", "gzip"}, {"Vary", "Accept-Encoding"}});
    } else {
        respond(request, socket, 200, "application/json; charset=utf-8", document,
                {{"Vary", "Accept-Encoding"}});
    }
    return true;
}

void TickerServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    respond(request, socket, 404, "text/plain; charset=utf-8", "Not found\n");
}

void TickerServer::respond(const QHttpServerRequest &request, QTcpSocket *socket, int status,
                           const QByteArray &contentType, const QByteArray &body,
                           const QList<QPair<QByteArray, QByteArray>> &extraHeaders)
{
    bool gzipped = false;
    for (const auto &header : extraHeaders) {
        gzipped = gzipped || header.first == "Content-Encoding";
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(status));
    responder.writeHeader("Content-Type", contentType);
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    for (const auto &[name, value] : extraHeaders) {
        responder.writeHeader(name, value);
    }
    responder.writeBody(body);

    const QString line =
        QStringLiteral("%1 %2 %3 %4 %5 %6 bytes%7")
            .arg(QDateTime::currentDateTime().toString(Qt::ISODate),
                 request.remoteAddress().toString(),
                 QString::fromLatin1(methodName(request.method())), request.url().path())
            .arg(status)
            .arg(body.size())
            .arg(gzipped ? QStringLiteral(" gzip") : QString());
    if (m_logging) {
        qInfo().noquote() << line;
    }
    Q_EMIT served(line);
}
