#include "cli/AlertDelivery.h"

#include "cli/SessionBusNotifier.h"

#include <cstdio>

AlertCheck::Deliver AlertDelivery::commandLine()
{
    return [](const QString &title, const QString &body) {
        if (SessionBusNotifier::shared().deliver(title, body)) {
            return;
        }
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(body));
        std::fflush(stderr);
    };
}
