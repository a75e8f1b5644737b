#pragma once

#include <QObject>

// Says what the user changed, after it is stored: whoever changes a setting
// emits its signal, whoever shows it connects. Synchronous, on the main
// thread, in the order connected.
class SettingsNotifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    // The display currency.
    void currencyChanged();
    // The markets of the popover's table (they show after a relaunch).
    void marketsChanged();
    // The status market, or the markets beside it in the bar.
    void trayMarketChanged();
    // The refresh interval.
    void intervalChanged();
    // The decimals prices show with.
    void decimalsChanged();
    // The popover's 走势 column was turned on or off.
    void trendColumnChanged();
    // An alert rule was saved or removed.
    void rulesChanged();
    // The user asked for the program to start again.
    void relaunchRequested();
};
