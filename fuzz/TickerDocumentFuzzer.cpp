// The ticker document decoder on arbitrary bodies. Whatever it accepts:
// every reading is finite; written back in the server's own form it decodes
// to the very same snapshot; and the snapshot command's JSON parses back with
// one record per market.
#include "FuzzSupport.h"
#include "cli/SnapshotCommand.h"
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

QByteArray price(const TVXPrice &price)
{
    return "{\"usd\":" + scalar(price.usd()) + ",\"cny\":" + scalar(price.cny()) + '}';
}

// The snapshot as the ticker server would have sent it.
QByteArray serverDocument(const TickerSnapshot &snapshot)
{
    QByteArray tickers;
    for (const TVXAgent &agent : snapshot.records) {
        if (!tickers.isEmpty()) {
            tickers += ',';
        }
        tickers +=
            "{\"symbol\":" + scalar(agent.symbol()) + ",\"exchange\":" + scalar(agent.exchange()) +
            ",\"exchange_alias\":" + scalar(agent.exchangeAlias()) +
            ",\"volume\":" + scalar(agent.volume()) +
            ",\"prev_volume\":" + scalar(agent.preVolume()) +
            ",\"last\":" + price(agent.lastPrice()) + ",\"high\":" + price(agent.highPrice()) +
            ",\"low\":" + price(agent.lowPrice()) + ",\"bid\":" + price(agent.bidPrice()) +
            ",\"ask\":" + price(agent.askPrice()) +
            ",\"prev_last\":" + price(agent.preLastPrice()) +
            ",\"prev_high\":" + price(agent.preHighPrice()) +
            ",\"prev_low\":" + price(agent.preLowPrice()) +
            ",\"prev_bid\":" + price(agent.preBidPrice()) +
            ",\"prev_ask\":" + price(agent.preAskPrice()) + ",\"age\":" + scalar(agent.age()) +
            ",\"open\":" + price(agent.openPrice()) + '}';
    }
    return "{\"time\":" + scalar(snapshot.updateTime) + ",\"tickers\":[" + tickers + "]}";
}

bool finiteReadings(const TickerValue &value)
{
    return std::isfinite(value.doubleValue());
}

bool finiteReadings(const TVXPrice &price)
{
    return finiteReadings(price.usd()) && finiteReadings(price.cny());
}

bool finiteReadings(const TVXAgent &agent)
{
    return finiteReadings(agent.volume()) && finiteReadings(agent.preVolume()) &&
           finiteReadings(agent.lastPrice()) && finiteReadings(agent.highPrice()) &&
           finiteReadings(agent.lowPrice()) && finiteReadings(agent.bidPrice()) &&
           finiteReadings(agent.askPrice()) && finiteReadings(agent.preLastPrice()) &&
           finiteReadings(agent.preHighPrice()) && finiteReadings(agent.preLowPrice()) &&
           finiteReadings(agent.preBidPrice()) && finiteReadings(agent.preAskPrice());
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
        TVXAPIClient::decodeTickerDocument(FuzzSupport::bytes(data, size));
    if (!snapshot) {
        return 0;
    }
    for (const TVXAgent &agent : snapshot->records) {
        FUZZ_CHECK(finiteReadings(agent));
    }

    const std::optional<TickerSnapshot> again =
        TVXAPIClient::decodeTickerDocument(serverDocument(*snapshot));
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
