#pragma once

#include "live/LiveSource.h"

// Binance's 24-hour spot statistics for both pairs in one request:
// GET /api/v3/ticker/24hr?symbols=["BTCUSDT","LTCUSDT"] (sent percent-encoded),
// a list of tickers whose values are strings, on the host Binance keeps for
// public market data. Errors come as a 4xx with {"code": -1121, "msg": ...};
// 418, 429 and 451 with Retry-After pause the source.
class BinanceSource : public LiveSource
{
public:
    QString name() const override { return QStringLiteral("binance"); }
    QString title() const override { return QStringLiteral("Binance"); }
    QUrl defaultBaseUrl() const override
    {
        return QUrl(QStringLiteral("https://data-api.binance.vision/"));
    }
    QList<Market> markets() const override;
    Outcome decode(const Market &market, const QList<QByteArray> &bodies) const override;
    QString errorOf(const ReplyJson &reply) const override;
};
