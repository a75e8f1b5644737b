#pragma once

#include "net/HttpRequest.h"
#include "net/HttpResponseParser.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class QTcpSocket;

// One TCP (or TLS) connection to the client's origin, directly or through a
// proxy, carrying one GET at a time on the owner's thread. It writes the
// request, reads the response through HttpResponseParser and ends it at the
// request's deadline; between requests it waits idle for the next one.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        Response,    // a whole response: response() holds it
        Failed,      // errorText() says why
        ClosedUnused // a reused connection closed before a byte of the response came
    };
    using FinishHandler = std::function<void(HttpConnection *connection)>;

    // `origin` gives scheme, host and port; the proxy is asked once, here.
    HttpConnection(const QUrl &origin, FinishHandler onFinished, QObject *parent);
    ~HttpConnection() override;

    // Writes "GET <target> HTTP/1.1", our proxy's credentials if it needs
    // them, then `headerBlock` (every other header line) and the empty line.
    void send(HttpRequest &&request, QByteArrayView headerBlock);
    // How the request in flight ended, and the request itself, handlers included.
    Outcome outcome() const { return m_outcome; }
    HttpRequest takeRequest() { return std::move(m_request); }

    const HttpResponseParser &response() const { return m_parser; }
    QByteArray takeBody() { return m_parser.takeBody(); }
    QString errorText() const { return m_error; }

    // After a response: whether the connection may carry the next request.
    bool isReusable() const;
    // Idle and still open (the server may have closed it meanwhile).
    bool isIdleAndOpen() const;

    void close();
    // Never calls back again; the owner goes away while a callback runs.
    void abandon();
    bool isInCallback() const { return m_inCallback; }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    enum class Phase
    {
        Connecting,
        Busy,
        Idle,
        Closed
    };

    void openSocket(const QUrl &origin);
    void onReady();
    void onReadyRead();
    void onSocketError();
    void onDisconnected();
    void writePending();
    void take(QByteArrayView bytes);
    void finish(Outcome outcome);
    void failWith(const QString &description);
    QString describeParserFailure() const;
    QString urlText() const;

    FinishHandler m_onFinished;
    QTcpSocket *m_socket = nullptr;
    bool m_forwardProxy = false; // plain http through a proxy: absolute-form targets
    QByteArray m_proxyAuthorization;
    Phase m_phase = Phase::Connecting;
    bool m_connected = false;
    int m_served = 0;
    bool m_reused = false;
    bool m_leftover = false;
    bool m_inCallback = false;
    bool m_abandoned = false;

    HttpRequest m_request;
    Outcome m_outcome = Outcome::Failed;
    QByteArray m_pending;
    QByteArray m_readBuffer;
    HttpResponseParser m_parser;
    QBasicTimer m_deadline;
    QString m_error;
    QString m_refusal; // a request that is never sent, failed from the event loop
};
