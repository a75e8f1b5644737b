#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

// In-process notifications: synchronous, in posting order, main thread only.
// A receiver that is destroyed stops receiving without anyone removing it.
class NotificationCenter
{
public:
    using Handler = std::function<void(const QVariant &object)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    static NotificationCenter &defaultCenter();

    void addObserver(QObject *receiver, const QString &name, Handler handler);
    void removeObserver(QObject *receiver);
    // Calls every live observer of `name`, in registration order. An observer
    // removed while the post is running is not called any more.
    void post(const QString &name, const QVariant &object = {});

    int observerCount(const QString &name) const;

private:
    struct Registration
    {
        QPointer<QObject> receiver;
        QString name;
        Handler handler;
        bool removed = false;
    };

    void prune();

    std::vector<std::shared_ptr<Registration>> m_registrations;
};
