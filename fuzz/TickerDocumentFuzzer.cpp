// The ticker document decoder on arbitrary bodies. Whatever it accepts:
// every reading is finite; written back in the server's own form it decodes
// to the very same snapshot; and the snapshot command's JSON parses back with
// one record per market.
#include "FuzzSupport.h"
#include "SnapshotCommand.h"
#include "market/TickerClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

// Strings are written with every character past ASCII as a \u escape, so
// that a lone surrogate, which UTF-8 cannot carry, reads back the same.
QByteArray scalar(const TickerValue &value)
{
    const QJsonValue json = value.toJson();
    if (!json.isString()) {
        const QByteArray array = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    }
    QByteArray text = "\"";
    for (const QChar c : json.toString()) {
        if (c == u'"' || c == u'\\') {
            text += '\\';
            text += char(c.unicode());
        } else if (c.unicode() < 0x20 || c.unicode() >= 0x7f) {
            text += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        } else {
            text += char(c.unicode());
        }
    }
    return text + '"';
}

QByteArray price(const Price &price)
{
    return "{\"usd\":" + scalar(price.usd()) + ",\"cny\":" + scalar(price.cny()) + '}';
}

// The snapshot as the ticker server would have sent it.
QByteArray serverDocument(const TickerSnapshot &snapshot)
{
    QByteArray tickers;
    for (const MarketQuote &market : snapshot.records) {
        if (!tickers.isEmpty()) {
            tickers += ',';
        }
        tickers +=
            "{\"symbol\":" + scalar(market.symbol()) +
            ",\"exchange\":" + scalar(market.exchange()) +
            ",\"exchange_alias\":" + scalar(market.exchangeAlias()) +
            ",\"volume\":" + scalar(market.volume()) +
            ",\"prev_volume\":" + scalar(market.preVolume()) +
            ",\"last\":" + price(market.lastPrice()) + ",\"high\":" + price(market.highPrice()) +
            ",\"low\":" + price(market.lowPrice()) + ",\"bid\":" + price(market.bidPrice()) +
            ",\"ask\":" + price(market.askPrice()) +
            ",\"prev_last\":" + price(market.preLastPrice()) +
            ",\"prev_high\":" + price(market.preHighPrice()) +
            ",\"prev_low\":" + price(market.preLowPrice()) +
            ",\"prev_bid\":" + price(market.preBidPrice()) +
            ",\"prev_ask\":" + price(market.preAskPrice()) + ",\"age\":" + scalar(market.age()) +
            ",\"open\":" + price(market.openPrice()) + '}';
    }
    return "{\"time\":" + scalar(snapshot.updateTime) + ",\"tickers\":[" + tickers + "]}";
}

bool finiteReadings(const TickerValue &value)
{
    return std::isfinite(value.doubleValue());
}

bool finiteReadings(const Price &price)
{
    return finiteReadings(price.usd()) && finiteReadings(price.cny());
}

bool finiteReadings(const MarketQuote &market)
{
    return finiteReadings(market.volume()) && finiteReadings(market.preVolume()) &&
           finiteReadings(market.lastPrice()) && finiteReadings(market.highPrice()) &&
           finiteReadings(market.lowPrice()) && finiteReadings(market.bidPrice()) &&
           finiteReadings(market.askPrice()) && finiteReadings(market.preLastPrice()) &&
           finiteReadings(market.preHighPrice()) && finiteReadings(market.preLowPrice()) &&
           finiteReadings(market.preBidPrice()) && finiteReadings(market.preAskPrice());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<TickerSnapshot> snapshot =
        TickerClient::decodeTickerDocument(FuzzSupport::bytes(data, size));
    if (!snapshot) {
        return 0;
    }
    for (const MarketQuote &market : snapshot->records) {
        FUZZ_CHECK(finiteReadings(market));
    }

    const std::optional<TickerSnapshot> again =
        TickerClient::decodeTickerDocument(serverDocument(*snapshot));
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->records.size() == snapshot->records.size());
    FUZZ_CHECK(again->records == snapshot->records);
    FUZZ_CHECK(again->updateTime == snapshot->updateTime);

    for (const bool indented : {false, true}) {
        QJsonParseError error{};
        const QJsonDocument printed =
            QJsonDocument::fromJson(SnapshotCommand::toJson(*snapshot, indented), &error);
        FUZZ_CHECK(error.error == QJsonParseError::NoError);
        FUZZ_CHECK(printed.object().value(u"records").toObject().size() ==
                   snapshot->records.size());
    }
    return 0;
}
