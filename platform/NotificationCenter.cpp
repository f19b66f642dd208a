/*
 * Keeps the observers in one list guarded by a mutex and delivers each notification on the thread
 * that posts it. post() collects the matching handlers under the lock, releases it, and asks
 * isRegistered() again just before each call.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId
NotificationCenter::addObserver(const QString& name, const QObject* sender, Handler handler)
{
    std::lock_guard lock(m_mutex);
    const ObserverId id = m_nextId++;
    // The shared pointer keeps a handler alive for a post that has already collected it, even if
    // its observer is removed meanwhile.
    m_observers.push_back({id, name, sender, std::make_shared<Handler>(std::move(handler))});
    return id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [id](const Observer& observer) { return observer.id == id; });
}

bool NotificationCenter::isRegistered(ObserverId id) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_observers.cbegin(), m_observers.cend(),
                       [id](const Observer& observer) { return observer.id == id; });
}

void NotificationCenter::post(const QString& name, QObject* object, const Details& userInfo)
{
    std::vector<std::pair<ObserverId, std::shared_ptr<Handler>>> matching;
    {
        // The lock must end before the handlers run: the mutex is not recursive, so a handler that
        // adds or removes an observer would deadlock.
        std::lock_guard lock(m_mutex);
        for (const auto& observer : m_observers) {
            if (observer.name == name && (!observer.sender || observer.sender == object))
                matching.emplace_back(observer.id, observer.handler);
        }
    }
    const Notification notification{name, object, userInfo};
    for (const auto& [id, handler] : matching) {
        if (isRegistered(id))
            (*handler)(notification);
    }
}
