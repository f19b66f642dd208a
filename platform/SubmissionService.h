#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The answer to one call of the Submit method. The application may give it at once (a refusal)
// or later, once the submission is on disk. Copies share the one call: the first answer is
// sent, later ones are ignored. When the last copy goes without an answer, the caller is told
// that the submission was not taken, so no caller ever waits for an answer that cannot come.
// An answer may be given from any thread.
class SubmissionReply {
public:
    void accept();
    void refuse(const QString& reason);

private:
    friend class SubmissionService;
    struct Call;
    explicit SubmissionReply(std::shared_ptr<Call> call);

    std::shared_ptr<Call> m_call;
};

// The application's side of the Submit method (see docs/handoff.md): checks that the caller
// runs as the same user as this process, then hands the submission record to the handler with
// the reply to give. Calls of other users are answered with the D-Bus error
// org.freedesktop.DBus.Error.AccessDenied and never reach the handler.
//
// SingleInstance exports the method on the application's well-known name
// (SingleInstance::exportSubmissions); the handler runs on the thread that owns this object,
// from its event loop.
class SubmissionService : public QObject {
    Q_OBJECT

public:
    using Handler =
        std::function<void(const QMap<QString, QString>& record, SubmissionReply reply)>;

    explicit SubmissionService(Handler handler, QObject* parent = nullptr);

    // One call of Submit, whose reply has been delayed; the record is the call's argument.
    void receive(const QMap<QString, QString>& record, const QDBusMessage& call,
                 const QDBusConnection& connection);

private:
    Handler m_handler;
};
