#pragma once

#include "tool/NativeMessagingFraming.h"

#include <QByteArray>
#include <QObject>

#include <optional>

class QSocketNotifier;

// Native messaging on a pair of file descriptors (the framing is NativeMessagingFraming's).
//
// The input never blocks the event loop: a QSocketNotifier on its descriptor says when bytes
// can be read, and each time one read() takes what is there (a pipe then never blocks, so the
// descriptor keeps its flags: it may be a terminal the user goes back to). The channel reads
// only while its owner asks for messages: next() gives what is at hand, or nothing, and then
// the channel reads once more and emits readable(). An owner that stops asking leaves the rest
// in the pipe, where the browser waits with it: that bounds what the host holds.
//
// The output is written whole frames at a time and blocks until the browser has taken them;
// the browser reads its host's output all the time.
class NativeMessagingChannel : public QObject {
    Q_OBJECT

public:
    using Incoming = NativeMessagingFraming::Incoming;

    NativeMessagingChannel(int input, int output, QObject* parent = nullptr);

    // The next message, or what became of the input (End, Truncated or Failed, once); nothing
    // while none is at hand, and readable() follows when there may be.
    std::optional<Incoming> next();
    // False when the message is over the limit (nothing is written) or could not be written
    // whole.
    bool write(const QByteArray& message);

signals:
    void readable();

private:
    void readOnce();

    int m_input;
    int m_output;
    QSocketNotifier* m_notifier;
    NativeMessagingFraming m_framing;
    bool m_failed = false;
    bool m_failureTold = false;
};
