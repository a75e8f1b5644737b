// The ticker document reader (simdjson) against the decoder it replaced,
// which built a QJsonDocument and looked every member up by name: every body
// that decoder accepts gives the same snapshot, value for value. Whatever the
// reader accepts, from any body: every reading is finite, the snapshot
// written back in the server's own form reads the same, and the snapshot
// command prints strict JSON (UTF-8, no lone surrogate).
//
// The two are held to each other on bodies that are UTF-8, as JSON is (Qt
// reads a backslash and any byte after it as that byte in Latin-1, so it
// takes some that are not), with three things made alike:
// - every byte below 0x20 is a space: simdjson refuses a raw control
//   character inside a string, where Qt took it (JSON has none there);
// - a U+FEFF written as UTF-8 at the start of a string is spelled \ufeff for
//   the reference: Qt 6.4 drops it there, the reader keeps what was sent;
// - the reference makes a lone surrogate U+FFFD, as the reader does.
#include "FuzzSupport.h"
#include "QJsonTickerDecoder.h"
#include "SnapshotCommand.h"
#include "market/TickerClient.h"

#include <QJsonObject>
#include <cmath>

namespace {

// Equal, and of the same form when written out: tells -0 from 0.
bool same(const TickerValue &a, const TickerValue &b)
{
    return a == b && a.toString() == b.toString();
}

bool same(const Price &a, const Price &b)
{
    return same(a.usd(), b.usd()) && same(a.cny(), b.cny());
}

bool same(const MarketQuote &a, const MarketQuote &b)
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

QByteArray withControlBytesAsSpaces(QByteArray body)
{
    for (char &c : body) {
        if (uchar(c) < 0x20) {
            c = ' ';
        }
    }
    return body;
}

// A quote followed by U+FEFF in UTF-8 becomes the quote and the escape.
QByteArray withEscapedLeadingFeff(const QByteArray &body)
{
    QByteArray escaped = body;
    escaped.replace("\"\xef\xbb\xbf", "\"\\ufeff");
    return escaped;
}

// Strings are written with every character past ASCII as a \u escape.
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

bool finiteReadings(const Price &price)
{
    return std::isfinite(price.usd().doubleValue()) && std::isfinite(price.cny().doubleValue());
}

bool finiteReadings(const MarketQuote &market)
{
    return std::isfinite(market.volume().doubleValue()) &&
           std::isfinite(market.preVolume().doubleValue()) && finiteReadings(market.lastPrice()) &&
           finiteReadings(market.highPrice()) && finiteReadings(market.lowPrice()) &&
           finiteReadings(market.bidPrice()) && finiteReadings(market.askPrice()) &&
           finiteReadings(market.preLastPrice()) && finiteReadings(market.preHighPrice()) &&
           finiteReadings(market.preLowPrice()) && finiteReadings(market.preBidPrice()) &&
           finiteReadings(market.preAskPrice());
}

bool wellFormed(const QJsonValue &value)
{
    if (value.isString()) {
        return QStringView(value.toString()).isValidUtf16();
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!QStringView(it.key()).isValidUtf16() || !wellFormed(it.value())) {
                return false;
            }
        }
    }
    return true;
}

// JSON that any strict reader takes: UTF-8 throughout, and no lone surrogate
// escape (which QJsonDocument reads as it is, and writes as \udxxx).
bool strictJson(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError && QByteArrayView(text).isValidUtf8() &&
           wellFormed(document.object());
}

void checkWhatTheReaderAccepts(const TickerSnapshot &snapshot)
{
    for (const MarketQuote &market : snapshot.records) {
        FUZZ_CHECK(finiteReadings(market));
    }
    const std::optional<TickerSnapshot> again =
        TickerClient::decodeTickerDocument(serverDocument(snapshot));
    FUZZ_CHECK(again);
    FUZZ_CHECK(same(*again, snapshot));
    for (const bool indented : {false, true}) {
        FUZZ_CHECK(strictJson(SnapshotCommand::toJson(snapshot, indented)));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    if (const std::optional<TickerSnapshot> read = TickerClient::decodeTickerDocument(input)) {
        checkWhatTheReaderAccepts(*read);
    }

    const QByteArray body = withControlBytesAsSpaces(input);
    if (!QByteArrayView(body).isValidUtf8()) {
        return 0;
    }
    QString referenceError;
    const std::optional<TickerSnapshot> reference = QJsonTickerDecoder::decode(
        withEscapedLeadingFeff(body), &referenceError, QJsonTickerDecoder::Strings::WellFormed);
    if (!reference) {
        // Refused before; the reader may take it (a bad value no reader uses).
        return 0;
    }
    const std::optional<TickerSnapshot> snapshot = TickerClient::decodeTickerDocument(body);
    FUZZ_CHECK(snapshot);
    FUZZ_CHECK(same(*snapshot, *reference));
    return 0;
}
