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

inline TVXPrice price(const QJsonValue &member)
{
    if (!member.isObject()) {
        return {};
    }
    const QJsonObject price = member.toObject();
    return TVXPrice::priceWithUsd(TickerValue::fromJson(price.value(u"usd")),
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
        TVXAgent agent;
        agent.setSymbol(TickerValue::fromJson(entry.value(u"symbol")));
        agent.setVolume(TickerValue::fromJson(entry.value(u"volume")));
        agent.setPreVolume(TickerValue::fromJson(entry.value(u"prev_volume")));
        agent.setExchange(TickerValue::fromJson(entry.value(u"exchange")));
        agent.setExchangeAlias(alias);
        agent.setAskPrice(price(entry.value(u"ask")));
        agent.setBidPrice(price(entry.value(u"bid")));
        agent.setHighPrice(price(entry.value(u"high")));
        agent.setLastPrice(price(entry.value(u"last")));
        agent.setLowPrice(price(entry.value(u"low")));
        agent.setPreAskPrice(price(entry.value(u"prev_ask")));
        agent.setPreBidPrice(price(entry.value(u"prev_bid")));
        agent.setPreHighPrice(price(entry.value(u"prev_high")));
        agent.setPreLastPrice(price(entry.value(u"prev_last")));
        agent.setPreLowPrice(price(entry.value(u"prev_low")));
        agent.setAge(TickerValue::fromJson(entry.value(u"age")));
        agent.setOpenPrice(price(entry.value(u"open")));
        snapshot.records.insert(alias.toString(), agent);
    }
    return snapshot;
}

} // namespace QJsonTickerDecoder
