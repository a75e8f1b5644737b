#include "settings/DefaultSettings.h"

#include "market/DisplayCurrency.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"

#include <QStringList>

QVariantMap DefaultSettings::defaultAgents()
{
    const QStringList btc{QStringLiteral("mtgox"),    QStringLiteral("bitstamp"),
                          QStringLiteral("btcchina"), QStringLiteral("btc_e"),
                          QStringLiteral("goxbtc"),   QStringLiteral("bter"),
                          QStringLiteral("okcoin"),   QStringLiteral("huobi")};
    const QStringList ltc{QStringLiteral("btc_e_ltc"), QStringLiteral("okcoin_ltc"),
                          QStringLiteral("fxbtc_ltc"), QStringLiteral("bter_ltc")};
    return {{SettingsKeys::BtcMarkets, btc}, {SettingsKeys::LtcMarkets, ltc}};
}

QString DefaultSettings::defaultCurrency()
{
    return currencyCode(DisplayCurrency::Cny);
}

const QList<DefaultSettings::Entry> &DefaultSettings::entries()
{
    static const QList<Entry> table{
        {SettingsKeys::Markets, defaultAgents(), Kind::Registered},
        {SettingsKeys::DefaultCurrency, defaultCurrency(), Kind::Registered},
        {SettingsKeys::UserInterval, kRefreshIntervalSeconds, Kind::WrittenAtStart},
        {SettingsKeys::StatusMarket, {}, Kind::None},
        {SettingsKeys::Notifier, {}, Kind::None},
        {SettingsKeys::ExtraStatusMarkets, {}, Kind::None},
        // Absent: whole numbers, and alerts without a sound.
        {SettingsKeys::PriceDecimals, {}, Kind::None},
        {SettingsKeys::AlertSound, {}, Kind::None},
        // Absent: no trend column, and a click on a row opens nothing.
        {SettingsKeys::TrendColumn, {}, Kind::None},
    };
    return table;
}

QVariant DefaultSettings::defaultValue(const QString &key)
{
    for (const Entry &entry : entries()) {
        if (entry.key == key) {
            return entry.value;
        }
    }
    return {};
}

void DefaultSettings::registerDefaults(SettingsStore &store)
{
    // One registration each, markets first, then the currency.
    for (const Entry &entry : entries()) {
        if (entry.kind == Kind::Registered) {
            store.registerDefaults({{entry.key, entry.value}});
        }
    }
}
