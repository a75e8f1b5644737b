#pragma once

#include "alerts/AlertCheck.h"

// How the headless commands show a fired alert: as a desktop notification on
// the session bus where there is one, else as a line on standard error.
class AlertDelivery
{
public:
    AlertDelivery() = delete;

    static AlertCheck::Deliver commandLine();
};
