#pragma once

#include "tool/ApplicationHandOff.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>

class NativeMessagingChannel;
class QEventLoop;

// The native-messaging host of the browser extension, one for each browser that keeps a port
// open (the messages are described in docs/handoff.md). It reads message after message while
// the earlier downloads are still being handed over, and answers each:
//
// - a "download" goes to the application through its Submit method (the application is
//   started first when needed), and is answered with accepted true only once the application
//   confirmed it; up to maxUnanswered messages wait for their answers at once, and reading
//   pauses while that many wait, so a burst of any size costs a bounded amount;
// - "hello" is answered at once with the bundle's version, without touching the application;
// - a malformed, oversized or unknown message is refused with a reason.
//
// A message with an "id" is answered with that id as soon as its answer is known, so answers
// may overtake each other. The answer to a message without one (an older extension, or one
// whose id is not valid) carries no id, and is written only after every earlier message was
// answered: a reader without ids takes each answer for its oldest unanswered message. At the
// end of the input everything still waiting is answered, then run() returns.
//
// Single-threaded, on the event loop of a QCoreApplication; nothing in it blocks that loop but
// writing an answer (see NativeMessagingChannel).
class NativeHost : public QObject {
    Q_OBJECT

public:
    // More than a browser needs to keep its downloads flowing (the application confirms in
    // batches of what reaches its disk together), few enough that a burst of thousands holds
    // only these few in memory and on the bus.
    static constexpr qsizetype maxUnanswered = 32;

    explicit NativeHost(NativeMessagingChannel& channel);
    ~NativeHost() override;

    // Serves the channel until its input ended and every message was answered; returns the exit
    // status: 0 then, 1 when the input could not be read or an answer could not be written.
    int run();

private:
    // One message read and not yet answered, by the order it came in.
    struct Waiting {
        std::optional<QString> id;        // echoed in the answer; none: answered in order
        std::optional<QJsonObject> reply; // known, waiting for the earlier ones to be written
    };
    // A download on its way to the application.
    struct Submission {
        quint64 message;
        QMap<QString, QString> record;
        bool afterRelaunch = false; // already sent again once to an application started anew
    };

    void readMessages();
    void handle(quint64 message, const QByteArray& body);
    void download(quint64 message, const QJsonObject& fields);
    void submit(Submission submission);
    void applicationReached(ApplicationHandOff::Reach reach);
    void submitAnswered(Submission submission, const ApplicationHandOff::Answer& answer);
    // The answer to a message: written now when it has an id, else once every earlier message
    // was answered.
    void answer(quint64 message, QJsonObject reply);
    void writeAnswersInOrder();
    void write(const QJsonObject& reply);
    void finishWhenDone();
    void finish();

    static QJsonObject hello();
    static QJsonObject refusal(const QString& reason);

    NativeMessagingChannel& m_channel;
    std::unique_ptr<ApplicationHandOff> m_handOff; // made for the first download
    std::map<quint64, Waiting> m_waiting;          // in the order the messages came
    quint64 m_nextMessage = 0;
    // Downloads that wait until the application is found running or has been started.
    QList<Submission> m_beforeApplication;
    bool m_reaching = false;
    bool m_applicationReached = false;
    bool m_inputDone = false; // the input ended, or cannot be read any more
    bool m_reading = false;   // within readMessages
    bool m_finished = false;  // run() returns: nothing is written any more
    int m_status = 0;
    QEventLoop* m_loop = nullptr;
};
