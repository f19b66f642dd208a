#pragma once

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class SubmissionService;

// One instance of the application per user session: the instance that runs owns the
// application's well-known name on the session bus and answers ShowDownloads on it; a later
// start finds the name taken, asks the owner to show its downloads window, and should exit.
// With a submission service, the instance also answers the Submit method.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        Owned,            // this process is the instance; carry on starting up
        RunningElsewhere, // another process is the instance and was asked to show itself
        Unavailable,      // the session bus cannot be used: nobody can reach this process,
                          // and it cannot find another instance
    };

    explicit SingleInstance(QString busName,
                            const QDBusConnection& connection = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);

    // Before claim(): Submit calls to the instance go to service. Without one (or once it is
    // gone), Submit is answered with the D-Bus error UnknownMethod, as by an older instance.
    void exportSubmissions(SubmissionService& service);

    // Tries to own the name. Anyone who sees the name owned may send at once, so whatever the
    // application must hear (the submission observer) has to be in place before this call.
    Claim claim();

    // After RunningElsewhere: hands one submission to the running instance through its Submit
    // method and waits for the answer. Absent when it was taken; else why not.
    std::optional<QString> submitToOwner(const QMap<QString, QString>& record);

signals:
    // Another start asked this instance to show its downloads window (only after Owned).
    // Emitted on the thread that owns this object, from its event loop.
    void showDownloadsRequested();

private:
    bool askOwnerToShowDownloads();

    QString m_busName;
    QDBusConnection m_connection;
    QPointer<SubmissionService> m_submissions;
};
