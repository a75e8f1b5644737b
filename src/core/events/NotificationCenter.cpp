/*
 * Delivers named in-process events by calling the matching handlers directly inside post().
 * Registrations are shared pointers, so a running post() keeps those it copied while handlers add
 * or remove observers; removed ones and those whose receiver died are pruned on the next add,
 * remove or post.
 */
#include "events/NotificationCenter.h"

#include <algorithm>

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(QObject *receiver, const QString &name, Handler handler)
{
    if (!receiver || !handler) {
        return;
    }
    prune();
    auto registration = std::make_shared<Registration>();
    registration->receiver = receiver;
    registration->name = name;
    registration->handler = std::move(handler);
    m_registrations.push_back(std::move(registration));
}

void NotificationCenter::removeObserver(QObject *receiver)
{
    for (const auto &registration : m_registrations) {
        if (registration->receiver == receiver) {
            // The flag is what a post() in progress sees: its copy still holds this registration
            // after prune() drops it from the list.
            registration->removed = true;
        }
    }
    prune();
}

void NotificationCenter::post(const QString &name, const QVariant &object)
{
    // Work on a copy: handlers may add or remove observers while we run.
    std::vector<std::shared_ptr<Registration>> matching;
    // An observer added by a handler is not in this copy, so it is first called by a later post.
    for (const auto &registration : m_registrations) {
        if (registration->name == name) {
            matching.push_back(registration);
        }
    }
    for (const auto &registration : matching) {
        if (!registration->removed && registration->receiver) {
            // Keep the handler alive even if the registration goes during the call.
            const Handler handler = registration->handler;
            handler(object);
        }
    }
    prune();
}

int NotificationCenter::observerCount(const QString &name) const
{
    return int(std::count_if(m_registrations.begin(), m_registrations.end(), [&](const auto &r) {
        return r->name == name && !r->removed && r->receiver;
    }));
}

void NotificationCenter::prune()
{
    std::erase_if(m_registrations, [](const auto &r) { return r->removed || !r->receiver; });
}
