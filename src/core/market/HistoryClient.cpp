#include "market/HistoryClient.h"

#include "market/HistoryDocumentReader.h"
#include "market/TickerClient.h"
#include "net/HttpClient.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrlQuery>
#include <memory>

HistoryClient::HistoryClient(const QUrl &baseUrl, QObject *parent)
    : QObject(parent)
    , m_httpClient(new HttpClient(baseUrl, this))
{
    m_httpClient->setDefaultHeader("Accept", "application/json");
    m_httpClient->setDefaultHeader("Accept-Encoding", "gzip, deflate");
    m_httpClient->setDefaultHeader("Origin", TickerClient::originOf(baseUrl));
}

HistoryClient::~HistoryClient() = default;

bool HistoryClient::isRange(const QString &range)
{
    return range == u"24h" || range == u"7d" || range == u"30d";
}

QString HistoryClient::noHistoryText()
{
    return QCoreApplication::translate("HistoryClient", "此服务器不提供历史行情");
}

void HistoryClient::fetch(const QStringList &markets, const QString &range, SuccessCallback success,
                          FailureCallback failure, int step)
{
    // One request per kMostMarkets markets; the answers are put together,
    // and the first failure ends it all.
    struct Pending
    {
        PriceHistoryReply reply;
        qsizetype left = 0;
        bool failed = false;
        SuccessCallback success;
        FailureCallback failure;
    };
    auto pending = std::make_shared<Pending>();
    pending->success = std::move(success);
    pending->failure = std::move(failure);
    QList<QStringList> groups;
    for (qsizetype i = 0; i < markets.size(); i += kMostMarkets) {
        groups.append(markets.mid(i, kMostMarkets));
    }
    if (groups.isEmpty()) {
        groups.append(QStringList());
    }
    pending->left = groups.size();
    for (const QStringList &group : std::as_const(groups)) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("markets"), group.join(u','));
        query.addQueryItem(QStringLiteral("range"), range);
        if (step > 0) {
            query.addQueryItem(QStringLiteral("step"), QString::number(step));
        }
        const QString path = QStringLiteral("history?") + query.toString(QUrl::FullyEncoded);
        m_httpClient->get(
            path,
            [pending](const QByteArray &body) {
                if (pending->failed) {
                    return;
                }
                QString error;
                std::optional<PriceHistoryReply> reply = decode(body, &error);
                if (!reply) {
                    pending->failed = true;
                    if (pending->failure) {
                        pending->failure({{error, 0, std::nullopt}, false});
                    }
                    return;
                }
                for (auto it = reply->markets.cbegin(); it != reply->markets.cend(); ++it) {
                    pending->reply.markets.insert(it.key(), it.value());
                }
                pending->reply.range = reply->range;
                pending->reply.from = reply->from;
                pending->reply.to = std::max(pending->reply.to, reply->to);
                pending->reply.resolution = reply->resolution;
                if (--pending->left == 0 && pending->success) {
                    pending->success(pending->reply);
                }
            },
            [pending](const HttpClient::Error &error) {
                if (pending->failed) {
                    return;
                }
                pending->failed = true;
                if (pending->failure) {
                    pending->failure({{error.description, error.status,
                                       FetchError::retryAfterFrom(error.retryAfter,
                                                                  QDateTime::currentDateTimeUtc())},
                                      error.status == 404});
                }
            });
    }
}

std::optional<PriceHistoryReply> HistoryClient::decode(const QByteArray &body, QString *error)
{
    HistoryDocumentReader::Result read = HistoryDocumentReader::read(body);
    if (!read.reply && error) {
        *error = read.error;
    }
    return std::move(read.reply);
}

// In its own object file, as the ticker client's: a program that does not
// ask for history links none of it.
#include "moc_HistoryClient.cpp"
