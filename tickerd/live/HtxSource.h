#pragma once

#include "live/LiveSource.h"

// HTX (formerly Huobi) merged ticker: GET /market/detail/merged?symbol=btcusdt.
// {"status": "ok", "tick": {...}} with numbers; "status" "error" otherwise.
class HtxSource : public LiveSource
{
public:
    QString name() const override { return QStringLiteral("htx"); }
    QString title() const override { return QStringLiteral("HTX"); }
    QUrl defaultBaseUrl() const override { return QUrl(QStringLiteral("https://api.huobi.pro/")); }
    QList<Market> markets() const override;
    Outcome decode(const Market &market, const QList<QByteArray> &bodies) const override;
    QString errorOf(const ReplyJson &reply) const override;
};
