#include "market/TVXData.h"

#include <QCoreApplication>
#include <array>
#include <utility>

namespace {

struct Agent
{
    const char16_t *key;
    const char16_t *name;
};

// The design's nineteen first, in its order; the markets added since follow.
constexpr qsizetype kDesignAgents = 19;
constexpr std::array<Agent, 25> kAgents{{
    {u"mtgox", u"MtGox"},
    {u"bitstamp", u"BitStamp"},
    {u"btcchina", u"比特币中国"},
    {u"btc_e", u"BTC-E"},
    {u"goxbtc", u"GoxBTC"},
    {u"bter", u"比特儿"},
    {u"okcoin", u"OkCoin"},
    {u"rmbtb", u"人盟比特币"},
    {u"796future", u"796期货"},
    {u"fxbtc", u"FxBTC"},
    {u"btc_e_ltc", u"BTC-E LTC"},
    {u"okcoin_ltc", u"OkCoin LTC"},
    {u"fxbtc_ltc", u"FxBTC LTC"},
    {u"bter_ltc", u"比特儿 LTC"},
    {u"btcig", u"BTCig"},
    {u"huobi", u"火币"},
    {u"chbtc", u"中国比特币"},
    {u"btc100", u"BTC100"},
    {u"btc100_ltc", u"BTC100 LTC"},
    {u"kraken", u"Kraken"},
    {u"kraken_ltc", u"Kraken LTC"},
    {u"coinbase", u"Coinbase"},
    {u"coinbase_ltc", u"Coinbase LTC"},
    {u"binance", u"Binance"},
    {u"binance_ltc", u"Binance LTC"},
}};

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
    return agentKeys().mid(0, kDesignAgents);
}

QStringList TVXData::addedAgentKeys()
{
    return agentKeys().mid(kDesignAgents);
}

bool TVXData::isLitecoinKey(const QString &key)
{
    return key.endsWith(u"ltc");
}
