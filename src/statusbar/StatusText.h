#pragma once

#include "market/TVXAgent.h"

#include <QColor>
#include <QString>
#include <QVariant>

class SettingsStore;

// The status item's text and colour: the status-bar agent's last price in
// the chosen currency, coloured by the yuan trend. Shared by the tray
// program and the headless command.
class StatusText
{
public:
    // Null when the status item shows no price.
    QString text;
    QColor color;

    static QColor riseColor();
    static QColor fallColor();
    static QColor neutralColor();

    // `agentKey` and `currency` as read from the store (invalid: absent).
    static StatusText compute(const TVXAgentMap &records, const QVariant &agentKey,
                              const QVariant &currency);
    // The same from the status-bar agent and currency stored now.
    static StatusText fromSettings(const TVXAgentMap &records, const SettingsStore &store);

    // The record of the status-bar agent, or null.
    static const TVXAgent *statusItemAgent(const TVXAgentMap &records, const QVariant &agentKey);
    static QString statusItemAgentPrice(const TVXAgent *agent, const QVariant &currency);
    static QColor statusItemColor(const TVXAgent *agent);
};
