#include "market/MarketCatalogue.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <utility>

namespace {

struct Entry
{
    const char16_t *key;
    const char16_t *name;
};

constexpr std::array<Entry, 19> kDesignMarkets{{
    {u"mtgox", u"MtGox"},           {u"bitstamp", u"BitStamp"},
    {u"btcchina", u"比特币中国"},   {u"btc_e", u"BTC-E"},
    {u"goxbtc", u"GoxBTC"},         {u"bter", u"比特儿"},
    {u"okcoin", u"OkCoin"},         {u"rmbtb", u"人盟比特币"},
    {u"796future", u"796期货"},     {u"fxbtc", u"FxBTC"},
    {u"btc_e_ltc", u"BTC-E LTC"},   {u"okcoin_ltc", u"OkCoin LTC"},
    {u"fxbtc_ltc", u"FxBTC LTC"},   {u"bter_ltc", u"比特儿 LTC"},
    {u"btcig", u"BTCig"},           {u"huobi", u"火币"},
    {u"chbtc", u"中国比特币"},      {u"btc100", u"BTC100"},
    {u"btc100_ltc", u"BTC100 LTC"},
}};

// Markets added since, after the design's nineteen.
constexpr std::array<Entry, 6> kAddedMarkets{{
    {u"kraken", u"Kraken"},
    {u"kraken_ltc", u"Kraken LTC"},
    {u"coinbase", u"Coinbase"},
    {u"coinbase_ltc", u"Coinbase LTC"},
    {u"binance", u"Binance"},
    {u"binance_ltc", u"Binance LTC"},
}};

// The catalogue in its order: the design's, then the added.
constexpr auto kMarkets = [] {
    std::array<Entry, kDesignMarkets.size() + kAddedMarkets.size()> all{};
    std::copy(kDesignMarkets.begin(), kDesignMarkets.end(), all.begin());
    std::copy(kAddedMarkets.begin(), kAddedMarkets.end(), all.begin() + kDesignMarkets.size());
    return all;
}();

} // namespace

// The catalogue's maps and lists are made once and handed out as shared
// copies: the alert check and the status text ask for them at every refresh.
QMap<QString, QString> MarketCatalogue::keysByName()
{
    static const QMap<QString, QString> map = [] {
        QMap<QString, QString> made;
        for (const Entry &market : kMarkets) {
            made.insert(QString::fromUtf16(market.name), QString::fromUtf16(market.key));
        }
        return made;
    }();
    return map;
}

QMap<QString, QString> MarketCatalogue::namesByKey()
{
    static const QMap<QString, QString> map = [] {
        QMap<QString, QString> made;
        for (const Entry &market : kMarkets) {
            made.insert(QString::fromUtf16(market.key), QString::fromUtf16(market.name));
        }
        return made;
    }();
    return map;
}

// The labels are marked here and translated where they are shown.
QStringList MarketCatalogue::columnTitles()
{
    static const char *const kLabels[] = {
        QT_TRANSLATE_NOOP("MarketCatalogue", "最新"), QT_TRANSLATE_NOOP("MarketCatalogue", "买一"),
        QT_TRANSLATE_NOOP("MarketCatalogue", "卖一"), QT_TRANSLATE_NOOP("MarketCatalogue", "最高"),
        QT_TRANSLATE_NOOP("MarketCatalogue", "最低"), QT_TRANSLATE_NOOP("MarketCatalogue", "成交")};
    QStringList labels;
    for (const char *label : kLabels) {
        labels.append(QString::fromUtf8(label));
    }
    return labels;
}

QStringList MarketCatalogue::translatedColumnTitles()
{
    QStringList labels;
    for (const QString &label : columnTitles()) {
        labels.append(QCoreApplication::translate("MarketCatalogue", label.toUtf8().constData()));
    }
    return labels;
}

QStringList MarketCatalogue::marketKeys()
{
    static const QStringList keys = [] {
        QStringList made;
        for (const Entry &market : kMarkets) {
            made.append(QString::fromUtf16(market.key));
        }
        return made;
    }();
    return keys;
}

QStringList MarketCatalogue::marketNames()
{
    static const QStringList names = [] {
        QStringList made;
        for (const Entry &market : kMarkets) {
            made.append(QString::fromUtf16(market.name));
        }
        return made;
    }();
    return names;
}

QStringList MarketCatalogue::designMarketKeys()
{
    return marketKeys().mid(0, qsizetype(kDesignMarkets.size()));
}

QStringList MarketCatalogue::addedMarketKeys()
{
    return marketKeys().mid(qsizetype(kDesignMarkets.size()));
}

bool MarketCatalogue::isLitecoinKey(const QString &key)
{
    return key.endsWith(u"ltc");
}
