/*
 * Keeps a base URL and a list of default headers in which each name occurs once.
 */
#include "platform/HttpClient.h"

// Placeholder until the network client lands.
HttpClient::HttpClient(const QUrl &baseUrl, QObject *parent)
    : QObject(parent)
    , m_baseUrl(baseUrl)
{}

HttpClient::~HttpClient() = default;

void HttpClient::setDefaultHeader(const QByteArray &name, const QByteArray &value)
{
    // A repeated name gets its new value in place. Names compare byte for byte, so "Accept" and
    // "accept" are two entries.
    for (auto &header : m_headers) {
        if (header.first == name) {
            header.second = value;
            return;
        }
    }
    m_headers.append({name, value});
}

void HttpClient::get(const QString &path, SuccessHandler onSuccess, FailureHandler onFailure)
{
    Q_UNUSED(path);
    Q_UNUSED(onSuccess);
    onFailure({QStringLiteral("not implemented")});
}
