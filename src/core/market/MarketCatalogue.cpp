#include "market/MarketCatalogue.h"

#include <QCoreApplication>
#include <array>
#include <utility>

namespace {

struct Agent
{
    const char16_t *key;
    const char16_t *name;
};

constexpr std::array<Agent, 19> kAgents{{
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

} // namespace

QMap<QString, QString> MarketCatalogue::keysByName()
{
    QMap<QString, QString> map;
    for (const Agent &agent : kAgents) {
        map.insert(QString::fromUtf16(agent.name), QString::fromUtf16(agent.key));
    }
    return map;
}

QMap<QString, QString> MarketCatalogue::namesByKey()
{
    QMap<QString, QString> map;
    for (const Agent &agent : kAgents) {
        map.insert(QString::fromUtf16(agent.key), QString::fromUtf16(agent.name));
    }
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
    QStringList keys;
    for (const Agent &agent : kAgents) {
        keys.append(QString::fromUtf16(agent.key));
    }
    return keys;
}

QStringList MarketCatalogue::marketNames()
{
    QStringList names;
    for (const Agent &agent : kAgents) {
        names.append(QString::fromUtf16(agent.name));
    }
    return names;
}

bool MarketCatalogue::isLitecoinKey(const QString &key)
{
    return key.endsWith(u"ltc");
}
