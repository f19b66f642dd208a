#pragma once

#include "platform/SubmissionService.h"

#include <QDBusContext>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

// The object that the running instance exports on its well-known name; its scriptable slots
// are the D-Bus methods ShowDownloads and Submit.
class SingleInstanceExport : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    explicit SingleInstanceExport(SubmissionService* submissions, QObject* parent = nullptr)
        : QObject(parent)
        , m_submissions(submissions)
    {}

public slots:
    Q_SCRIPTABLE void ShowDownloads() { emit showDownloadsRequested(); }

    // The reply (b accepted, s reason) is always delayed and given by the service. QtDBus
    // matches slots by their spelled-out argument types: keep QMap<QString, QString> in full.
    Q_SCRIPTABLE bool Submit(const QMap<QString, QString>& record, QString& reason);

signals:
    void showDownloadsRequested();

private:
    QPointer<SubmissionService> m_submissions;
};
