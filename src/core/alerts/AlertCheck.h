#pragma once

#include "alerts/AlertRule.h"
#include "alerts/AlertRuleStore.h"
#include "market/MarketQuote.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class SettingsStore;

// The price-alert check that follows every refresh. It decides which rules
// hold; showing them is the caller's business, handed in as `deliver` (the
// tray program's desktop notification, the headless command's own).
class AlertCheck : public QObject
{
    Q_OBJECT

public:
    // Hands one user notification on (title, subtitle).
    using Deliver = std::function<void(const QString &title, const QString &subtitle)>;

    // Checks against the rules in `store`.
    AlertCheck(SettingsStore &store, Deliver deliver, QObject *parent = nullptr);

    // Runs the check of `records` at once (see checkRules) and announces
    // every rule it stored as fired, in the stored order.
    void check(const MarketQuoteMap &records);

    // The check itself: every armed rule, in the stored order, is compared
    // with its market's last price; each one that holds is delivered, then
    // all of them are stored as fired in one write and given back, in the
    // stored order. A rule is skipped when its
    // market is not a catalogue name or has no price in `records`, when its
    // currency is neither "RMB" nor "USD", or when its threshold has no
    // leading number.
    // A "涨跌超过" rule holds when the price has moved by at least its
    // amount, in percent, from its reference; it is announced with the
    // direction, then re-armed at the new price instead of being marked
    // fired. Without a usable reference it takes the current price as one
    // and does not fire. All of it is stored in the same one write.
    static QStringList checkRules(const MarketQuoteMap &records, AlertRuleStore &rules,
                                  const Deliver &deliver);

    // Builds the notification of one rule and delivers it.
    static void deliverAlert(const QString &market, const QString &condition,
                             const QString &currency, const QString &price, const Deliver &deliver);
    static QString title();
    // "<market>的价格已经上涨<amount>%，现价<sign><price>" (下跌 when it fell).
    static QString moveSubtitleFor(const QString &market, bool rose, const QString &amount,
                                   const QString &currency, const TickerValue &last);
    // "<market>的价格已经<condition><sign><threshold>"
    static QString subtitleFor(const QString &market, const QString &condition,
                               const QString &currency, const QString &price);

Q_SIGNALS:
    // A rule fired and is stored as fired; it stays silent until re-armed.
    void ruleFired(const QString &identifier);

private:
    static void checkMove(const AlertRule &rule, const TickerValue &last, const Deliver &deliver,
                          QMap<QString, QString> *references);

    SettingsStore &m_store;
    // Kept from check to check: it reads the rules again only when they changed.
    AlertRuleStore m_rules;
    Deliver m_deliver;
};
