#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <memory>

class ApplicationHandOff;
class NativeMessagingChannel;

// The native-messaging host of the browser extension: reads one message after another from the
// channel and answers each (the format is in docs/handoff.md). A "download" is handed to the
// application through its Submit method, starting the application when needed, and is
// answered with accepted true only once the application has confirmed it; "hello" is answered
// with the bundle's version without touching the application. Whatever the message, the answer
// is a well-formed message: a malformed, oversized or unknown one is refused with a reason.
//
// Single-threaded; needs a QCoreApplication (it waits for the application in the event loop).
class NativeHost {
public:
    explicit NativeHost(NativeMessagingChannel& channel);
    ~NativeHost();

    // Handles messages until the input ends; returns the exit status: 0 at the end of the
    // input, 1 when the channel failed.
    int run();

    // The answer to one message's bytes.
    QJsonObject answer(const QByteArray& body);

private:
    QJsonObject download(const QJsonObject& message);
    QJsonObject submit(const QMap<QString, QString>& record);
    static QJsonObject hello();
    static QJsonObject refusal(const QString& reason);

    NativeMessagingChannel& m_channel;
    std::unique_ptr<ApplicationHandOff> m_handOff; // made for the first download
};
