#pragma once

#include "live/LiveSource.h"

// Gate spot tickers: GET /api/v4/spot/tickers?currency_pair=BTC_USDT, a list
// of objects with strings. An object with "label" is an error.
class GateSource : public LiveSource
{
public:
    QString name() const override { return QStringLiteral("gate"); }
    QString title() const override { return QStringLiteral("Gate"); }
    QUrl defaultBaseUrl() const override { return QUrl(QStringLiteral("https://api.gateio.ws/")); }
    QList<Market> markets() const override;
    Outcome decode(const Market &market, const QList<QByteArray> &bodies) const override;
    QString errorOf(const ReplyJson &reply) const override;
};
