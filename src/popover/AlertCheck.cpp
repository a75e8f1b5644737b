#include "popover/AlertCheck.h"

// Placeholder until price alerts land.
void AlertCheck::checkNotify(const TVXAgentMap &records)
{
    Q_UNUSED(records);
}
