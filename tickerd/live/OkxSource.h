#pragma once

#include "live/LiveSource.h"

// OKX spot tickers: GET /api/v5/market/ticker?instId=BTC-USDT. A reply is
// {"code": "0", "data": [...]} on success; any other code is an error, even
// in an HTTP 200.
class OkxSource : public LiveSource
{
public:
    QString name() const override { return QStringLiteral("okx"); }
    QString title() const override { return QStringLiteral("OKX"); }
    QUrl defaultBaseUrl() const override { return QUrl(QStringLiteral("https://www.okx.com/")); }
    QList<Market> markets() const override;
    Outcome decode(const Market &market, const QList<QByteArray> &bodies) const override;
    QString errorOf(const ReplyJson &reply) const override;
};
