// The ticker document decoder against the one it replaced, which built a
// QJsonDocument and looked every member up by name: on every body both refuse
// with the same words, or both give the same snapshot, value for value.
//
// The one allowed difference: Qt 6.4's parser drops a U+FEFF written as UTF-8
// at the start of a string (or a member name), and the decoder keeps it. The
// reference is therefore given the body with such a character spelled as the
// escape \ufeff, which Qt keeps; refusals are then compared as refusals only,
// since the offsets moved.
#include "FuzzSupport.h"
#include "market/TVXAPIClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

TVXPrice referencePrice(const QJsonValue &member)
{
    if (!member.isObject()) {
        return {};
    }
    const QJsonObject price = member.toObject();
    return TVXPrice::priceWithUsd(TickerValue::fromJson(price.value(u"usd")),
                                  TickerValue::fromJson(price.value(u"cny")));
}

std::optional<TickerSnapshot> referenceDecode(const QByteArray &body, QString *error)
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
        agent.setAskPrice(referencePrice(entry.value(u"ask")));
        agent.setBidPrice(referencePrice(entry.value(u"bid")));
        agent.setHighPrice(referencePrice(entry.value(u"high")));
        agent.setLastPrice(referencePrice(entry.value(u"last")));
        agent.setLowPrice(referencePrice(entry.value(u"low")));
        agent.setPreAskPrice(referencePrice(entry.value(u"prev_ask")));
        agent.setPreBidPrice(referencePrice(entry.value(u"prev_bid")));
        agent.setPreHighPrice(referencePrice(entry.value(u"prev_high")));
        agent.setPreLastPrice(referencePrice(entry.value(u"prev_last")));
        agent.setPreLowPrice(referencePrice(entry.value(u"prev_low")));
        agent.setAge(TickerValue::fromJson(entry.value(u"age")));
        agent.setOpenPrice(referencePrice(entry.value(u"open")));
        snapshot.records.insert(alias.toString(), agent);
    }
    return snapshot;
}

// Equal, and of the same form when written out: tells -0 from 0.
bool same(const TickerValue &a, const TickerValue &b)
{
    return a == b && a.toString() == b.toString();
}

bool same(const TVXPrice &a, const TVXPrice &b)
{
    return same(a.usd(), b.usd()) && same(a.cny(), b.cny());
}

bool same(const TVXAgent &a, const TVXAgent &b)
{
    return same(a.symbol(), b.symbol()) && same(a.exchange(), b.exchange()) &&
           same(a.exchangeAlias(), b.exchangeAlias()) && same(a.volume(), b.volume()) &&
           same(a.preVolume(), b.preVolume()) && same(a.lastPrice(), b.lastPrice()) &&
           same(a.highPrice(), b.highPrice()) && same(a.lowPrice(), b.lowPrice()) &&
           same(a.bidPrice(), b.bidPrice()) && same(a.askPrice(), b.askPrice()) &&
           same(a.preLastPrice(), b.preLastPrice()) && same(a.preHighPrice(), b.preHighPrice()) &&
           same(a.preLowPrice(), b.preLowPrice()) && same(a.preBidPrice(), b.preBidPrice()) &&
           same(a.preAskPrice(), b.preAskPrice()) && same(a.age(), b.age()) &&
           same(a.openPrice(), b.openPrice());
}

bool same(const TickerSnapshot &a, const TickerSnapshot &b)
{
    if (!same(a.updateTime, b.updateTime) || a.records.keys() != b.records.keys()) {
        return false;
    }
    for (auto it = a.records.cbegin(), other = b.records.cbegin(); it != a.records.cend();
         ++it, ++other) {
        if (!same(it.value(), other.value())) {
            return false;
        }
    }
    return true;
}

// A quote followed by U+FEFF in UTF-8 becomes the quote and the escape.
QByteArray withEscapedLeadingFeff(const QByteArray &body)
{
    QByteArray escaped = body;
    escaped.replace("\"\xef\xbb\xbf", "\"\\ufeff");
    return escaped;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = FuzzSupport::bytes(data, size);
    const QByteArray referenceBody = withEscapedLeadingFeff(body);
    QString error;
    QString referenceError;
    const std::optional<TickerSnapshot> snapshot = TVXAPIClient::decodeTickerDocument(body, &error);
    const std::optional<TickerSnapshot> reference = referenceDecode(referenceBody, &referenceError);
    FUZZ_CHECK(snapshot.has_value() == reference.has_value());
    if (!snapshot) {
        FUZZ_CHECK(referenceBody != body || error == referenceError);
        return 0;
    }
    FUZZ_CHECK(same(*snapshot, *reference));
    return 0;
}
