#pragma once

#include "tickerd/TickerDocumentGenerator.h"
#include "tickerd/documents/TickerDocumentSource.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHostAddress>
#include <optional>

// The bundled ticker server: answers GET /get_user_tickers with a generated
// ticker document (or a fixed one), gzip-compressed when the client accepts
// it, and logs one line per request.
class TickerServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    static constexpr auto kPath = "/get_user_tickers";

    explicit TickerServer(quint32 seed, double usdToCny = TickerDocumentGenerator::kDefaultUsdToCny,
                          QObject *parent = nullptr);

    // The port of the program's default base URL.
    static quint16 defaultPort();

    // Serves `document` byte for byte instead of generated documents.
    void setFixture(const QByteArray &document) { m_fixture = document; }
    // Serves `source`'s current document instead of generated ones; not owned.
    void setSource(TickerDocumentSource *source) { m_source = source; }
    // Off in tests that want a quiet log.
    void setLogging(bool on) { m_logging = on; }

    // Whether an Accept-Encoding value allows a gzip body.
    static bool acceptsGzip(const QByteArray &acceptEncoding);

Q_SIGNALS:
    void served(const QString &logLine);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void respond(const QHttpServerRequest &request, QTcpSocket *socket, int status,
                 const QByteArray &contentType, const QByteArray &body,
                 const QList<QPair<QByteArray, QByteArray>> &extraHeaders = {});

    TickerDocumentGenerator m_generator;
    std::optional<QByteArray> m_fixture;
    TickerDocumentSource *m_source = nullptr;
    bool m_logging = true;
};
