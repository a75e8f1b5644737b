#include "settings/UserSettings.h"

#include "market/TickerValue.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsStore.h"

namespace {

std::optional<QStringList> marketList(const QVariantMap &markets, const QString &coin)
{
    const auto it = markets.constFind(coin);
    if (it == markets.constEnd()) {
        return std::nullopt;
    }
    const int type = it->typeId();
    if (type != QMetaType::QVariantList && type != QMetaType::QStringList) {
        return std::nullopt;
    }
    return it->toStringList();
}

QStringList shownKeys(const std::optional<QStringList> &list)
{
    QStringList keys = list.value_or(QStringList());
    keys.removeDuplicates();
    return keys;
}

QVariantList toVariantList(const QStringList &keys)
{
    QVariantList list;
    list.reserve(keys.size());
    for (const QString &key : keys) {
        list.append(key);
    }
    return list;
}

} // namespace

QStringList MarketSelection::btcKeys() const
{
    return shownKeys(btc);
}

QStringList MarketSelection::ltcKeys() const
{
    return shownKeys(ltc);
}

std::optional<DisplayCurrency> UserSettings::displayCurrency() const
{
    const QVariant value = m_store.value(SettingsKeys::DefaultCurrency);
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return currencyFromCode(value.toString());
}

void UserSettings::setDisplayCurrency(DisplayCurrency currency)
{
    m_store.setValue(SettingsKeys::DefaultCurrency, currencyCode(currency));
    m_store.synchronize();
}

MarketSelection UserSettings::marketSelection() const
{
    const QVariantMap markets =
        m_store.dictionaryValue(SettingsKeys::Markets).value_or(QVariantMap());
    return {marketList(markets, SettingsKeys::BtcMarkets),
            marketList(markets, SettingsKeys::LtcMarkets)};
}

void UserSettings::setMarketSelection(const MarketSelection &selection)
{
    QVariantMap markets;
    if (selection.btc) {
        markets.insert(SettingsKeys::BtcMarkets, toVariantList(*selection.btc));
    }
    if (selection.ltc) {
        markets.insert(SettingsKeys::LtcMarkets, toVariantList(*selection.ltc));
    }
    m_store.setValue(SettingsKeys::Markets, markets);
    m_store.synchronize();
}

QString UserSettings::statusMarket() const
{
    const QVariant value = m_store.value(SettingsKeys::StatusMarket);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

void UserSettings::setStatusMarket(const QString &marketKey)
{
    if (marketKey.isNull()) {
        m_store.removeValue(SettingsKeys::StatusMarket);
    } else {
        m_store.setValue(SettingsKeys::StatusMarket, marketKey);
    }
    m_store.synchronize();
}

QStringList UserSettings::extraStatusMarkets() const
{
    const QVariant value = m_store.value(SettingsKeys::ExtraStatusMarkets);
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList) {
        return {};
    }
    QStringList keys;
    for (const QVariant &key : value.toList()) {
        if (key.typeId() == QMetaType::QString) {
            keys.append(key.toString());
        }
    }
    return keys;
}

void UserSettings::setExtraStatusMarkets(const QStringList &marketKeys)
{
    if (marketKeys.isEmpty()) {
        m_store.removeValue(SettingsKeys::ExtraStatusMarkets);
    } else {
        m_store.setValue(SettingsKeys::ExtraStatusMarkets, toVariantList(marketKeys));
    }
    m_store.synchronize();
}

std::optional<double> UserSettings::refreshInterval() const
{
    const QVariant value = m_store.value(SettingsKeys::UserInterval);
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    // Read like any other stored number: a text reads by its leading number.
    if (value.typeId() == QMetaType::QString) {
        return TickerValue(value.toString()).doubleValue();
    }
    return value.toDouble();
}

void UserSettings::setRefreshInterval(double seconds)
{
    m_store.setValue(SettingsKeys::UserInterval, seconds);
    m_store.synchronize();
}

PriceDecimals UserSettings::priceDecimals() const
{
    return PriceDecimals::fromStored(m_store.value(SettingsKeys::PriceDecimals));
}

void UserSettings::setPriceDecimals(const PriceDecimals &decimals)
{
    m_store.setValue(SettingsKeys::PriceDecimals, decimals.toStored());
    m_store.synchronize();
}

bool UserSettings::alertSound() const
{
    const QVariant value = m_store.value(SettingsKeys::AlertSound);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

void UserSettings::setAlertSound(bool on)
{
    m_store.setValue(SettingsKeys::AlertSound, on);
    m_store.synchronize();
}

bool UserSettings::trendColumn() const
{
    const QVariant value = m_store.value(SettingsKeys::TrendColumn);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

void UserSettings::setTrendColumn(bool on)
{
    m_store.setValue(SettingsKeys::TrendColumn, on);
    m_store.synchronize();
}

QString UserSettings::alertSoundName() const
{
    // The freedesktop sound naming spec's name for an incoming message.
    return alertSound() ? QStringLiteral("message-new-instant") : QString();
}
