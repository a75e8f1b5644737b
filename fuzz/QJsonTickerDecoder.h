#pragma once

#include "market/MarketQuote.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

// The ticker document decoder as it was before the one-pass reader: a
// QJsonDocument, then every member looked up by name. Kept as the reference
// the differential harness and the benchmark hold the reader against.
namespace QJsonTickerDecoder {

inline Price price(const QJsonValue &member)
{
    if (!member.isObject()) {
        return {};
    }
    const QJsonObject price = member.toObject();
    return Price::priceWithUsd(TickerValue::fromJson(price.value(u"usd")),
                               TickerValue::fromJson(price.value(u"cny")));
}

inline std::optional<TickerSnapshot> decode(const QByteArray &body, QString *error)
{
    if (body.trimmed().isEmpty()) {
        *error = QStringLiteral("The ticker server sent an empty reply");
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("The ticker server's reply is not JSON: %1 at offset %2")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("The ticker server's reply is not a JSON object");
        return std::nullopt;
    }
    const QJsonObject top = document.object();
    TickerSnapshot snapshot;
    snapshot.updateTime = TickerValue::fromJson(top.value(u"time"));
    const QJsonArray tickers = top.value(u"tickers").toArray();
    for (const QJsonValue &element : tickers) {
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject entry = element.toObject();
        if (!entry.value(u"ask").isObject()) {
            continue;
        }
        const TickerValue alias = TickerValue::fromJson(entry.value(u"exchange_alias"));
        if (alias.isAbsent()) {
            continue;
        }
        MarketQuote market;
        market.setSymbol(TickerValue::fromJson(entry.value(u"symbol")));
        market.setVolume(TickerValue::fromJson(entry.value(u"volume")));
        market.setPreVolume(TickerValue::fromJson(entry.value(u"prev_volume")));
        market.setExchange(TickerValue::fromJson(entry.value(u"exchange")));
        market.setExchangeAlias(alias);
        market.setAskPrice(price(entry.value(u"ask")));
        market.setBidPrice(price(entry.value(u"bid")));
        market.setHighPrice(price(entry.value(u"high")));
        market.setLastPrice(price(entry.value(u"last")));
        market.setLowPrice(price(entry.value(u"low")));
        market.setPreAskPrice(price(entry.value(u"prev_ask")));
        market.setPreBidPrice(price(entry.value(u"prev_bid")));
        market.setPreHighPrice(price(entry.value(u"prev_high")));
        market.setPreLastPrice(price(entry.value(u"prev_last")));
        market.setPreLowPrice(price(entry.value(u"prev_low")));
        market.setAge(TickerValue::fromJson(entry.value(u"age")));
        market.setOpenPrice(price(entry.value(u"open")));
        snapshot.records.insert(alias.toString(), market);
    }
    return snapshot;
}

} // namespace QJsonTickerDecoder
