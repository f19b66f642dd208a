#pragma once

#include "platform/Details.h"
#include "platform/NotificationCenter.h"
#include "tests/fixtures/FileContent.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <memory>

class DMFile;

// Follows one item's notifications as the application's handlers see them, and, like the
// application, answers every abort notification with abort().
class TransferProbe {
public:
    explicit TransferProbe(DMFile& file);
    ~TransferProbe();
    TransferProbe(const TransferProbe&) = delete;
    TransferProbe& operator=(const TransferProbe&) = delete;

    // Counts the closings of the item's local file from now on; the item must have started.
    void watchClosing();

    // Finish, Abort, Web or Login has been posted.
    bool settled() const;

    QList<quint32> states; // every new state, in order
    QStringList events;    // the other notifications, without "NotificationDMFile": "Begin"
    Details abortDetails;  // of the last abort notification
    int closes = 0;

private:
    DMFile& m_file;
    QList<NotificationCenter::ObserverId> m_observers;
    QMetaObject::Connection m_closing;
};

std::shared_ptr<DMFile> makeItem(const QString& url, const QString& localFile,
                                 const QString& cookie = QStringLiteral("None"));
void writeContent(const QString& path, const QByteArray& content);
