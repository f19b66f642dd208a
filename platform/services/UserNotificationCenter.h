#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

// A notice for the user: a title, an optional subtitle and an optional informative text.
struct UserNotice {
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> informativeText;
};

// Shows user notices through the desktop's notification server (org.freedesktop.Notifications
// on the given bus), each with the desktop's sound for a new message. Nothing here waits for
// the server: without one, or with one that never answers, notices are lost and the caller
// does not notice.
class UserNotificationCenter : public QObject {
    Q_OBJECT

public:
    explicit UserNotificationCenter(
        const QDBusConnection& connection = QDBusConnection::sessionBus(),
        QObject* parent = nullptr);

    // Hands the notice over and returns at once. The title is the notice's summary; the
    // subtitle and the text, one per line, its body, always shown as plain text.
    void deliver(const UserNotice& notice);

private:
    void notify(const UserNotice& notice, bool bodyIsMarkup);

    QDBusConnection m_connection;
};
