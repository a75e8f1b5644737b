// The history document's reader. On any bytes it answers (a reply or a
// reason, never both); a reply holds series of three arrays of one length,
// times strictly increasing within a clock's years, prices finite or NaN;
// and a reply written out again as a document reads back the same.
#include "FuzzSupport.h"
#include "market/HistoryDocumentReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace {

QByteArray written(const PriceHistoryReply &reply)
{
    QJsonObject markets;
    for (auto it = reply.markets.cbegin(); it != reply.markets.cend(); ++it) {
        QJsonArray times, usd, cny;
        for (qsizetype i = 0; i < it->size(); ++i) {
            times.append(it->times.at(i));
            usd.append(std::isnan(it->usd.at(i)) ? QJsonValue() : QJsonValue(it->usd.at(i)));
            cny.append(std::isnan(it->cny.at(i)) ? QJsonValue() : QJsonValue(it->cny.at(i)));
        }
        markets.insert(it.key(), QJsonObject{{QStringLiteral("time"), times},
                                             {QStringLiteral("usd"), usd},
                                             {QStringLiteral("cny"), cny}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("range"), reply.range},
                                     {QStringLiteral("from"), reply.from},
                                     {QStringLiteral("to"), reply.to},
                                     {QStringLiteral("resolution"), reply.resolution},
                                     {QStringLiteral("markets"), markets}})
        .toJson(QJsonDocument::Compact);
}

// Element by element: Qt 6.4 compares lists of numbers with memcmp, which
// is handed a null pointer for an empty one (undefined, if harmless).
bool sameTimes(const QList<qint64> &a, const QList<qint64> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend());
}

bool samePrices(const QList<double> &a, const QList<double> &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!(a.at(i) == b.at(i) || (std::isnan(a.at(i)) && std::isnan(b.at(i))))) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const HistoryDocumentReader::Result read =
        HistoryDocumentReader::read(FuzzSupport::bytes(data, size));
    FUZZ_CHECK(read.reply.has_value() == read.error.isEmpty());
    if (!read.reply) {
        return 0;
    }
    const PriceHistoryReply &reply = *read.reply;
    FUZZ_CHECK(reply.resolution >= 0);
    for (const PriceSeries &series : reply.markets) {
        FUZZ_CHECK(series.usd.size() == series.times.size());
        FUZZ_CHECK(series.cny.size() == series.times.size());
        for (qsizetype i = 0; i < series.size(); ++i) {
            FUZZ_CHECK(std::llabs(series.times.at(i)) <= 1000000000000LL);
            FUZZ_CHECK(i == 0 || series.times.at(i) > series.times.at(i - 1));
            FUZZ_CHECK(!std::isinf(series.usd.at(i)) && !std::isinf(series.cny.at(i)));
        }
    }
    const HistoryDocumentReader::Result again = HistoryDocumentReader::read(written(reply));
    FUZZ_CHECK(again.reply.has_value());
    FUZZ_CHECK(again.reply->range == reply.range);
    FUZZ_CHECK(again.reply->from == reply.from && again.reply->to == reply.to);
    FUZZ_CHECK(again.reply->resolution == reply.resolution);
    FUZZ_CHECK(again.reply->markets.keys() == reply.markets.keys());
    for (auto it = reply.markets.cbegin(); it != reply.markets.cend(); ++it) {
        const PriceSeries &back = again.reply->markets.value(it.key());
        FUZZ_CHECK(sameTimes(back.times, it->times));
        FUZZ_CHECK(samePrices(back.usd, it->usd) && samePrices(back.cny, it->cny));
    }
    return 0;
}
