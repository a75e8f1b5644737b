#include "cli/AlertDelivery.h"

#include <cstdio>

AlertCheck::Deliver AlertDelivery::commandLine()
{
    return [](const QString &title, const QString &body) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(body));
        std::fflush(stderr);
    };
}
