#pragma once

#include "live/LiveSource.h"

// Bitstamp's BTC/USD ticker: GET /api/v2/ticker/btcusd/, every value a string.
class BitstampSource : public LiveSource
{
public:
    QString name() const override { return QStringLiteral("bitstamp"); }
    QString title() const override { return QStringLiteral("Bitstamp"); }
    QUrl defaultBaseUrl() const override
    {
        return QUrl(QStringLiteral("https://www.bitstamp.net/"));
    }
    QList<Market> markets() const override;
    Outcome decode(const Market &market, const QList<QByteArray> &bodies) const override;
    QString errorOf(const ReplyJson &reply) const override;
};
