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
#include "QJsonTickerDecoder.h"
#include "market/TickerClient.h"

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
    const std::optional<TickerSnapshot> snapshot = TickerClient::decodeTickerDocument(body, &error);
    const std::optional<TickerSnapshot> reference =
        QJsonTickerDecoder::decode(referenceBody, &referenceError);
    FUZZ_CHECK(snapshot.has_value() == reference.has_value());
    if (!snapshot) {
        FUZZ_CHECK(referenceBody != body || error == referenceError);
        return 0;
    }
    FUZZ_CHECK(same(*snapshot, *reference));
    return 0;
}
