#pragma once

#include "live/LiveSource.h"

// Coinbase Exchange's public market data, two requests per product: GET
// /products/BTC-USD/ticker (last trade, best bid and ask, 24-hour volume) and
// GET /products/BTC-USD/stats (24-hour open, high and low); the API has no
// request for several products. Values are strings. Errors come as a status
// other than 2xx with {"message": ...}.
class CoinbaseSource : public LiveSource
{
public:
    QString name() const override { return QStringLiteral("coinbase"); }
    QString title() const override { return QStringLiteral("Coinbase"); }
    QUrl defaultBaseUrl() const override
    {
        return QUrl(QStringLiteral("https://api.exchange.coinbase.com/"));
    }
    QList<Market> markets() const override;
    // The ticker, then the stats.
    QStringList paths(const Market &market) const override;
    Outcome decode(const Market &market, const QList<QByteArray> &bodies) const override;
    QString errorOf(const ReplyJson &reply) const override;
};
