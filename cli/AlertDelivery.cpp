#include "AlertDelivery.h"

#include "SessionBusNotifier.h"
#include "settings/SettingsStore.h"
#include "settings/UserSettings.h"

#include <cstdio>

AlertCheck::Deliver AlertDelivery::commandLine(SettingsStore &store, SessionBusNotifier &notifier)
{
    return [&store, &notifier](const QString &title, const QString &body) {
        // The sound is read when the alert goes out, like the tray program does.
        const QString sound = UserSettings(store).alertSoundName();
        if (notifier.deliver(title, body, sound)) {
            return;
        }
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(body));
        std::fflush(stderr);
    };
}
