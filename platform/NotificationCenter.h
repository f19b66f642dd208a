#pragma once

#include "platform/Details.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct Notification {
    QString name;
    QObject* object = nullptr; // the sender
    Details userInfo;
};

// An in-process notification centre. Observers register for a name, from one sender or from
// any; post() calls every matching observer, in the order they registered, before it returns.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using ObserverId = quint64;

    // The process-wide centre on which download items post their notifications.
    static NotificationCenter& defaultCenter();

    // sender nullptr observes the name from any sender.
    ObserverId addObserver(const QString& name, const QObject* sender, Handler handler);
    void removeObserver(ObserverId id);

    // Handlers may add or remove observers while a post is delivered; an observer removed
    // during a post is not called afterwards, one added during a post is called from the next.
    void post(const QString& name, QObject* object, const Details& userInfo = {});

private:
    struct Observer {
        ObserverId id;
        QString name;
        const QObject* sender;
        std::shared_ptr<Handler> handler;
    };

    bool isRegistered(ObserverId id) const;

    mutable std::mutex m_mutex;
    std::vector<Observer> m_observers;
    ObserverId m_nextId = 1;
};
