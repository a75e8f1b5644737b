#pragma once

#include "market/TVXAgent.h"

#include <QString>
#include <functional>

class AlertRuleStore;
class NotificationCenter;

// The price-alert check that follows every refresh. Widget-free, so that the
// headless command runs the very same check.
class AlertCheck
{
public:
    AlertCheck() = delete;

    // Hands one user notification on (title, subtitle).
    using Deliver = std::function<void(const QString &title, const QString &subtitle)>;

    // Queues the check on the main event loop and returns at once; it then
    // runs against the standard settings store and delivers through the
    // shared user-notification centre.
    static void checkNotify(const TVXAgentMap &records);
    // The same, delivering through `deliver`.
    static void checkNotify(const TVXAgentMap &records, Deliver deliver);

    // The check itself, at once: every armed rule, in the stored order, is
    // compared with its market's last price; each one that holds is
    // delivered, stored as fired and announced on `center`, in that order.
    // A rule whose market has no price in `records`, or whose threshold has
    // no leading number, is skipped.
    static void check(const TVXAgentMap &records, AlertRuleStore &rules, NotificationCenter &center,
                      const Deliver &deliver);

    // Builds the notification of one rule and delivers it.
    static void postUserNotificationForAgent(const QString &agent, const QString &condition,
                                             const QString &currency, const QString &price,
                                             const Deliver &deliver);
    static QString title();
    // "<agent>的价格已经<condition><sign><threshold>"
    static QString subtitleForAgent(const QString &agent, const QString &condition,
                                    const QString &currency, const QString &price);
};
