/*
 * Prints the notifications of one download as JSON lines and ends the event loop when it is over.
 * The constructor registers an observer for each notification name through observe(); the observer
 * prints first and then runs its reaction, if it has one. finished() leads to exit status 0,
 * aborted() and refused() to 1, all through quit(). The destructor takes the observers away again.
 */
#include "app/fetch/FetchReport.h"

#include "app/download/DMFile.h"
#include "app/download/DMFileNotifications.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {
QJsonObject jsonOf(const Details& details)
{
    QJsonObject object;
    for (const auto& [key, value] : details)
        object.insert(key, QJsonValue::fromVariant(value));
    return object;
}

// exit() has no effect before exec() runs, so queueing the call also covers a notification that
// arrives during start().
void quit(int status)
{
    // Once the notification that settles the download has been handled to its end.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [status] { QCoreApplication::exit(status); },
        Qt::QueuedConnection);
}
} // namespace

FetchReport::FetchReport(DMFile& file)
    : m_file(file)
{
    observe(NotificationDMFileChangeState(), nullptr);
    observe(NotificationDMFileBegin(), nullptr);
    observe(NotificationDMFileFinish(), &FetchReport::finished);
    observe(NotificationDMFileRetry(), nullptr);
    observe(NotificationDMFileAbort(), &FetchReport::aborted);
    observe(NotificationDMFileLogin(), &FetchReport::refused);
    observe(NotificationDMFileWeb(), &FetchReport::refused);
}

FetchReport::~FetchReport()
{
    // The observers' lambdas hold this, so they must be gone before the object is.
    for (const NotificationCenter::ObserverId id : m_observers)
        NotificationCenter::defaultCenter().removeObserver(id);
}

void FetchReport::observe(const QString& name, void (FetchReport::*react)())
{
    m_observers.append(NotificationCenter::defaultCenter().addObserver(
        name, &m_file, [this, react](const Notification& notification) {
            // Printed before the reaction, so that an abort line shows the state and error from
            // before abort() acts on the item.
            print(notification);
            if (react)
                (this->*react)();
        }));
}

void FetchReport::print(const Notification& notification) const
{
    QJsonObject line{{QStringLiteral("event"), notification.name}};
    if (notification.name == NotificationDMFileRetry()) {
        const Details& retry = notification.userInfo;
        line.insert(QStringLiteral("event"), QStringLiteral("Retry"));
        line.insert(QStringLiteral("attempt"), retry.value(QStringLiteral("Attempt")).toInt());
        line.insert(QStringLiteral("limit"), retry.value(QStringLiteral("Limit")).toInt());
        line.insert(QStringLiteral("delay"), retry.value(QStringLiteral("Delay")).toDouble());
        line.insert(QStringLiteral("reason"), retry.value(QStringLiteral("Reason")).toString());
    }
    if (notification.name == NotificationDMFileChangeState()) {
        // Posted before the item stores the new state.
        line.insert(QStringLiteral("state"),
                    qint64(notification.userInfo.value(QStringLiteral("New")).toUInt()));
        line.insert(QStringLiteral("old"),
                    qint64(notification.userInfo.value(QStringLiteral("Old")).toUInt()));
    } else {
        line.insert(QStringLiteral("state"), qint64(m_file.state()));
    }
    if (notification.name == NotificationDMFileAbort() && m_file.error()) {
        const DownloadError& error = *m_file.error();
        line.insert(QStringLiteral("domain"), error.domain);
        line.insert(QStringLiteral("code"), error.code);
        line.insert(QStringLiteral("details"), jsonOf(error.details));
        if (!error.message.isEmpty())
            line.insert(QStringLiteral("message"), error.message);
        // What a later run needs to resume the file.
        line.insert(QStringLiteral("transient"), m_file.failureIsTransient());
        // Zero and unknownSize both mean that no total is known, so the key is left out and a
        // later run gets no false --size.
        if (const quint64 size = m_file.stat().recv().size(); size != 0 && size != unknownSize)
            line.insert(QStringLiteral("size"), qint64(size));
        if (const std::optional<QString> validator = m_file.validator())
            line.insert(QStringLiteral("validator"), *validator);
    }
    // Compact output has no line breaks, and those inside strings are escaped, so one object stays
    // on one line.
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe is buffered in blocks; without the flush its reader would get the events
    // late.
    std::fflush(stdout);
}

void FetchReport::aborted()
{
    m_file.abort();
    quit(1);
}

void FetchReport::finished()
{
    quit(0);
}

// Shared by the login and web notifications; unlike aborted(), it does not call abort() on the
// item.
void FetchReport::refused()
{
    quit(1);
}
