#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

// Shows a file in the desktop's file manager (org.freedesktop.FileManager1 on the given bus),
// selected in its folder. Where no file manager offers that interface, or the one that does
// fails the request, the folder is opened with the desktop's application for folders instead.
class FileManager : public QObject {
    Q_OBJECT

public:
    using OpenFolder = std::function<bool(const QUrl& folder)>;

    explicit FileManager(const QDBusConnection& connection = QDBusConnection::sessionBus(),
                         OpenFolder openFolder = {}, QObject* parent = nullptr);

    // The file selected in its folder when it exists, otherwise its folder. Returns at once;
    // false when nothing could be asked to show it.
    bool reveal(const QString& path);

private:
    bool fileManagerAvailable() const;

    QDBusConnection m_connection;
    OpenFolder m_openFolder;
};
