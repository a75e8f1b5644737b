#pragma once

#include "market/TVXAgent.h"

// The price-alert check that follows every refresh. Widget-free, so that the
// headless command runs the very same check.
class AlertCheck
{
public:
    AlertCheck() = delete;

    // Queues the check on the main event loop and returns at once; it then
    // runs against the standard settings store and delivers through the
    // shared user-notification centre.
    static void checkNotify(const TVXAgentMap &records);
};
