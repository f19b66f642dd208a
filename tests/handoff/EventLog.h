#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The JSON lines that the fake application appends, one per event: "event" names it, "pid"
// tells which process wrote it and "ms" when, a submission carries its "values".
class EventLog {
public:
    explicit EventLog(QString path);

    QString path() const { return m_path; }
    QList<QJsonObject> events() const;
    QList<QJsonObject> events(const QString& name) const;
    QStringList names() const;
    // The submissions received, each as its values.
    QList<QJsonObject> submissions() const;
    // A submission's values as the record they came from.
    static QMap<QString, QString> record(const QJsonObject& values);

private:
    QString m_path;
};
