/*
 * Ties a market client to one base URL: each client owns the HttpClient made for that URL, and
 * sharedClient() hands out one built from the configured address.
 */
#include "market/TVXAPIClient.h"

#include "TarvexConfig.h"
#include "platform/HttpClient.h"

// Placeholder until the ticker client lands.
QUrl TVXAPIClient::defaultBaseUrl()
{
    return QUrl(QStringLiteral(TARVEX_BASE_URL));
}

TVXAPIClient &TVXAPIClient::sharedClient()
{
    // Built on the first call and destroyed at program exit; it has no QObject parent.
    static TVXAPIClient client(defaultBaseUrl());
    return client;
}

TVXAPIClient::TVXAPIClient(const QUrl &baseUrl, QObject *parent)
    : QObject(parent)
    , m_httpClient(new HttpClient(baseUrl, this))
{}

TVXAPIClient::~TVXAPIClient() = default;

void TVXAPIClient::getAllDataSuccess(SuccessCallback success)
{
    Q_UNUSED(success);
}

std::optional<TickerSnapshot> TVXAPIClient::decodeTickerDocument(const QByteArray &body,
                                                                 QString *error)
{
    Q_UNUSED(body);
    Q_UNUSED(error);
    return std::nullopt;
}
