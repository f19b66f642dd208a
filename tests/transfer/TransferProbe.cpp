/*
 * Turns one item's notifications into plain lists and counters that a test can compare. The
 * constructor subscribes, so a probe has to be made before start() if the first state is to be
 * recorded, while watchClosing() is a separate later step. settled() just reads the collected
 * events, which lets a test poll it while the event loop runs.
 */
#include "tests/transfer/TransferProbe.h"

#include "app/download/DMFile.h"
#include "app/download/DMFileNotifications.h"

#include <QFile>

TransferProbe::TransferProbe(DMFile& file)
    : m_file(file)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_observers.append(center.addObserver(
        NotificationDMFileChangeState(), &file, [this](const Notification& notification) {
            states.append(notification.userInfo.value(QStringLiteral("New")).toUInt());
        }));
    for (const QString& name :
         {NotificationDMFileBegin(), NotificationDMFileFinish(), NotificationDMFileAbort(),
          NotificationDMFileLogin(), NotificationDMFileWeb()}) {
        m_observers.append(
            center.addObserver(name, &file, [this](const Notification& notification) {
                // The common prefix is cut off by its length, so the name "NotificationDMFileWeb"
                // is stored as "Web".
                events.append(notification.name.mid(QStringLiteral("NotificationDMFile").size()));
                if (notification.name == NotificationDMFileAbort()) {
                    abortDetails = notification.userInfo;
                    m_file.abort();
                }
            }));
    }
}

TransferProbe::~TransferProbe()
{
    // Both kinds of callback capture this, so they must be gone before the members are. If
    // watchClosing() was not called, m_closing is an empty connection and disconnect() does
    // nothing.
    QObject::disconnect(m_closing);
    for (const NotificationCenter::ObserverId id : m_observers)
        NotificationCenter::defaultCenter().removeObserver(id);
}

void TransferProbe::watchClosing()
{
    m_closing = QObject::connect(m_file.handle(), &PieceWriter::closed, [this] { ++closes; });
}

bool TransferProbe::settled() const
{
    // "Begin" is left out because it does not end a transfer.
    for (const char* end : {"Finish", "Abort", "Web", "Login"}) {
        if (events.contains(QLatin1String(end)))
            return true;
    }
    return false;
}

std::shared_ptr<DMFile> makeItem(const QString& url, const QString& localFile,
                                 const QString& cookie)
{
    return DMFile::fileWithURLString(url, cookie, localFile);
}

void writeContent(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}
