#pragma once

#include "market/DisplayCurrency.h"
#include "market/PriceDecimals.h"

#include <QString>
#include <QStringList>
#include <optional>

class SettingsStore;

// The markets of the popover's table, by key, as stored: BTC, then LTC.
struct MarketSelection
{
    // Absent is not the same as empty: the General pane leaves an absent list
    // out when it stores the selection again.
    std::optional<QStringList> btc;
    std::optional<QStringList> ltc;

    // The keys the table shows: an absent list shows nothing, and a key listed
    // twice shows once.
    QStringList btcKeys() const;
    QStringList ltcKeys() const;
};

// Typed reading and writing of the user's settings. Every key and its
// default are in settings/DefaultSettings; nothing here spells a key twice.
class UserSettings
{
public:
    explicit UserSettings(SettingsStore &store)
        : m_store(store)
    {}

    SettingsStore &store() const { return m_store; }

    // Nothing when the stored text is neither "CNY" nor "USD".
    std::optional<DisplayCurrency> displayCurrency() const;
    void setDisplayCurrency(DisplayCurrency currency);

    MarketSelection marketSelection() const;
    void setMarketSelection(const MarketSelection &selection);

    // The status item's market key; null for none.
    QString statusMarket() const;
    // A null key removes the choice.
    void setStatusMarket(const QString &marketKey);

    // The markets shown beside the status market, as stored (empty: none).
    QStringList extraStatusMarkets() const;
    // An empty list removes the choice.
    void setExtraStatusMarkets(const QStringList &marketKeys);

    // The stored refresh interval in seconds; nothing when none is stored.
    std::optional<double> refreshInterval() const;
    void setRefreshInterval(double seconds);

    // The decimals prices show with; whole numbers when none is stored.
    PriceDecimals priceDecimals() const;
    void setPriceDecimals(const PriceDecimals &decimals);

    // Whether an alert's notification asks for a sound; off when not stored.
    bool alertSound() const;
    void setAlertSound(bool on);
    // The freedesktop sound name an alert carries now; null for none.
    QString alertSoundName() const;

    // Whether the popover shows the 走势 column (and a click on a market row
    // opens its chart); off when not stored.
    bool trendColumn() const;
    void setTrendColumn(bool on);

private:
    SettingsStore &m_store;
};
