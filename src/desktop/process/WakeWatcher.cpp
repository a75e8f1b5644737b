#include "process/WakeWatcher.h"

#include <QNetworkInformation>

WakeWatcher::WakeWatcher(const QDBusConnection &systemBus, QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = systemBus;
    if (bus.isConnected()) {
        // QtDBus matches a bus signal to a slot by its signature: no functor form.
        bus.connect(QStringLiteral("org.freedesktop.login1"),
                    QStringLiteral("/org/freedesktop/login1"),
                    QStringLiteral("org.freedesktop.login1.Manager"),
                    QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    }
}

void WakeWatcher::watchNetwork()
{
    if (m_watchingNetwork) {
        return;
    }
    m_watchingNetwork = true;
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation *network = QNetworkInformation::instance();
        connect(network, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    if (reachability == QNetworkInformation::Reachability::Online) {
                        Q_EMIT wokeUp();
                    }
                });
    }
}

void WakeWatcher::prepareForSleep(bool sleeping)
{
    if (!sleeping) {
        Q_EMIT wokeUp();
    }
}
