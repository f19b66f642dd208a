/*
 * Reads the whole log again on each query, so a test can poll it while other processes append. The
 * narrower queries filter or reshape what events() returns, and a file that cannot be opened, such
 * as one not yet created, reads as no events.
 */
#include "EventLog.h"

#include <QFile>
#include <QJsonDocument>

EventLog::EventLog(QString path)
    : m_path(std::move(path))
{}

QList<QJsonObject> EventLog::events() const
{
    QList<QJsonObject> events;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return events;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // A line still being written has no end yet; it is read next time.
        if (line.endsWith('\n'))
            events.append(QJsonDocument::fromJson(line).object());
    }
    return events;
}

QList<QJsonObject> EventLog::events(const QString& name) const
{
    QList<QJsonObject> matching;
    for (const QJsonObject& event : events()) {
        // An event without this field, or with one that is not a string, reads as an empty name.
        if (event.value(QStringLiteral("event")).toString() == name)
            matching.append(event);
    }
    return matching;
}

QStringList EventLog::names() const
{
    QStringList names;
    for (const QJsonObject& event : events())
        names.append(event.value(QStringLiteral("event")).toString());
    return names;
}

QList<QJsonObject> EventLog::submissions() const
{
    QList<QJsonObject> values;
    for (const QJsonObject& event : events(QStringLiteral("submission")))
        values.append(event.value(QStringLiteral("values")).toObject());
    return values;
}

QMap<QString, QString> EventLog::record(const QJsonObject& values)
{
    QMap<QString, QString> record;
    // The keys come out sorted, so the order in the log does not matter when records are compared.
    // A value that is not a string becomes an empty one.
    for (auto it = values.begin(); it != values.end(); ++it)
        record.insert(it.key(), it.value().toString());
    return record;
}
