#include "market/TVXData.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <utility>

namespace {

struct Agent
{
    const char16_t *key;
    const char16_t *name;
};

constexpr std::array<Agent, 19> kDesignAgents{{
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
constexpr std::array<Agent, 6> kAddedAgents{{
    {u"kraken", u"Kraken"},
    {u"kraken_ltc", u"Kraken LTC"},
    {u"coinbase", u"Coinbase"},
    {u"coinbase_ltc", u"Coinbase LTC"},
    {u"binance", u"Binance"},
    {u"binance_ltc", u"Binance LTC"},
}};

// The catalogue in its order: the design's, then the added.
constexpr auto kAgents = [] {
    std::array<Agent, kDesignAgents.size() + kAddedAgents.size()> all{};
    std::copy(kDesignAgents.begin(), kDesignAgents.end(), all.begin());
    std::copy(kAddedAgents.begin(), kAddedAgents.end(), all.begin() + kDesignAgents.size());
    return all;
}();

} // namespace

QMap<QString, QString> TVXData::agentKeyDict()
{
    QMap<QString, QString> map;
    for (const Agent &agent : kAgents) {
        map.insert(QString::fromUtf16(agent.name), QString::fromUtf16(agent.key));
    }
    return map;
}

QMap<QString, QString> TVXData::keyAgentDict()
{
    QMap<QString, QString> map;
    for (const Agent &agent : kAgents) {
        map.insert(QString::fromUtf16(agent.key), QString::fromUtf16(agent.name));
    }
    return map;
}

// The labels are marked here and translated where they are shown.
QStringList TVXData::allSubstances()
{
    static const char *const kLabels[] = {
        QT_TRANSLATE_NOOP("TVXData", "最新"), QT_TRANSLATE_NOOP("TVXData", "买一"),
        QT_TRANSLATE_NOOP("TVXData", "卖一"), QT_TRANSLATE_NOOP("TVXData", "最高"),
        QT_TRANSLATE_NOOP("TVXData", "最低"), QT_TRANSLATE_NOOP("TVXData", "成交")};
    QStringList labels;
    for (const char *label : kLabels) {
        labels.append(QString::fromUtf8(label));
    }
    return labels;
}

QStringList TVXData::translatedSubstances()
{
    QStringList labels;
    for (const QString &label : allSubstances()) {
        labels.append(QCoreApplication::translate("TVXData", label.toUtf8().constData()));
    }
    return labels;
}

QStringList TVXData::agentKeys()
{
    QStringList keys;
    for (const Agent &agent : kAgents) {
        keys.append(QString::fromUtf16(agent.key));
    }
    return keys;
}

QStringList TVXData::agentNames()
{
    QStringList names;
    for (const Agent &agent : kAgents) {
        names.append(QString::fromUtf16(agent.name));
    }
    return names;
}

QStringList TVXData::designAgentKeys()
{
    return agentKeys().mid(0, qsizetype(kDesignAgents.size()));
}

QStringList TVXData::addedAgentKeys()
{
    return agentKeys().mid(qsizetype(kDesignAgents.size()));
}

bool TVXData::isLitecoinKey(const QString &key)
{
    return key.endsWith(u"ltc");
}
