#pragma once

#include "live/LiveSource.h"

// Kraken's spot tickers, both pairs in one request:
// GET /0/public/Ticker?pair=XBTUSD,LTCUSD. The reply is {"error": [...],
// "result": {"XXBTZUSD": {...}, "XLTCZUSD": {...}}}, filed under Kraken's own
// pair names, each value an array of strings. Errors come inside an HTTP 200,
// in "error" ("EQuery:Unknown asset pair"); an entry starting with "W" is a
// warning beside a result.
class KrakenSource : public LiveSource
{
public:
    QString name() const override { return QStringLiteral("kraken"); }
    QString title() const override { return QStringLiteral("Kraken"); }
    QUrl defaultBaseUrl() const override { return QUrl(QStringLiteral("https://api.kraken.com/")); }
    QList<Market> markets() const override;
    Outcome decode(const Market &market, const QList<QByteArray> &bodies) const override;
    QString errorOf(const ReplyJson &reply) const override;
};
