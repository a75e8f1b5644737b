#pragma once

#include "market/MarketQuote.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

// The ticker document decoder as it was before simdjson: a QJsonDocument,
// then every member looked up by name. Kept as the reference the differential
// harness and the benchmark hold the reader against.
namespace QJsonTickerDecoder {

// Qt keeps a lone surrogate escape as it is; asked to, the decoder makes it
// U+FFFD, as the reader does so that what it hands on can be written as UTF-8.
enum class Strings
{
    AsQtReadsThem,
    WellFormed
};

inline TickerValue value(const QJsonValue &member, Strings strings)
{
    if (strings == Strings::AsQtReadsThem || !member.isString()) {
        return TickerValue::fromJson(member);
    }
    QString text = member.toString();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            text[i] = QChar::ReplacementCharacter;
        }
    }
    return TickerValue(text);
}

inline Price price(const QJsonValue &member, Strings strings)
{
    if (!member.isObject()) {
        return {};
    }
    const QJsonObject price = member.toObject();
    return Price::priceWithUsd(value(price.value(u"usd"), strings),
                               value(price.value(u"cny"), strings));
}

inline std::optional<TickerSnapshot> decode(const QByteArray &body, QString *error,
                                            Strings strings = Strings::AsQtReadsThem)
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
    snapshot.updateTime = value(top.value(u"time"), strings);
    const QJsonArray tickers = top.value(u"tickers").toArray();
    for (const QJsonValue &element : tickers) {
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject entry = element.toObject();
        if (!entry.value(u"ask").isObject()) {
            continue;
        }
        const TickerValue alias = value(entry.value(u"exchange_alias"), strings);
        if (alias.isAbsent()) {
            continue;
        }
        MarketQuote market;
        market.setSymbol(value(entry.value(u"symbol"), strings));
        market.setVolume(value(entry.value(u"volume"), strings));
        market.setPreVolume(value(entry.value(u"prev_volume"), strings));
        market.setExchange(value(entry.value(u"exchange"), strings));
        market.setExchangeAlias(alias);
        market.setAskPrice(price(entry.value(u"ask"), strings));
        market.setBidPrice(price(entry.value(u"bid"), strings));
        market.setHighPrice(price(entry.value(u"high"), strings));
        market.setLastPrice(price(entry.value(u"last"), strings));
        market.setLowPrice(price(entry.value(u"low"), strings));
        market.setPreAskPrice(price(entry.value(u"prev_ask"), strings));
        market.setPreBidPrice(price(entry.value(u"prev_bid"), strings));
        market.setPreHighPrice(price(entry.value(u"prev_high"), strings));
        market.setPreLastPrice(price(entry.value(u"prev_last"), strings));
        market.setPreLowPrice(price(entry.value(u"prev_low"), strings));
        market.setAge(value(entry.value(u"age"), strings));
        market.setOpenPrice(price(entry.value(u"open"), strings));
        snapshot.records.insert(alias.toString(), market);
    }
    return snapshot;
}

} // namespace QJsonTickerDecoder
