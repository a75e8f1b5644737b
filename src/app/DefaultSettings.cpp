/*
 * Supplies the fallback values for the market lists and the currency, and registers them with a
 * settings store, one call per key.
 */
#include "app/DefaultSettings.h"

#include "app/SettingsKeys.h"
#include "platform/SettingsStore.h"

#include <QStringList>

QVariantMap DefaultSettings::defaultAgents()
{
    const QStringList btc{QStringLiteral("mtgox"),    QStringLiteral("bitstamp"),
                          QStringLiteral("btcchina"), QStringLiteral("btc_e"),
                          QStringLiteral("goxbtc"),   QStringLiteral("bter"),
                          QStringLiteral("okcoin"),   QStringLiteral("huobi")};
    const QStringList ltc{QStringLiteral("btc_e_ltc"), QStringLiteral("okcoin_ltc"),
                          QStringLiteral("fxbtc_ltc"), QStringLiteral("bter_ltc")};
    // Registered whole under one key, so the two lists travel as a single nested dictionary; each
    // list keeps the order written above.
    return {{SettingsKeys::BtcAgents, btc}, {SettingsKeys::LtcAgents, ltc}};
}

QString DefaultSettings::defaultCurrency()
{
    return QStringLiteral("CNY");
}

void DefaultSettings::registerDefaults(SettingsStore &store)
{
    store.registerDefaults({{SettingsKeys::DefaultAgents, defaultAgents()}});
    store.registerDefaults({{SettingsKeys::DefaultCurrency, defaultCurrency()}});
}
