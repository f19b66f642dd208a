#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The browsers' native-messaging framing: each message is its length as an unsigned 32-bit
// number in this machine's byte order, then that many bytes of UTF-8 JSON. Messages of either
// direction are limited to maxMessageSize.
//
// The decoding side takes the input in whatever pieces it arrives (feed, then end when there is
// no more) and gives back whole messages, in order (take). It does no I/O of its own, so the
// reader decides when to read, and holds at most one message and the piece being fed: a message
// over the limit is dropped as its bytes come, never held, so that the next message can still
// be read.
class NativeMessagingFraming {
public:
    static constexpr quint32 maxMessageSize = 1024 * 1024;

    struct Incoming {
        enum class Kind {
            Message,   // body holds it
            TooLarge,  // over maxMessageSize; its bytes were read and dropped
            End,       // the input ended between messages
            Truncated, // the input ended inside a message
            Failed,    // the input could not be read (told by the reader, never by the framing)
        };
        Kind kind;
        QByteArray body;
    };

    // The next bytes of the input.
    void feed(QByteArrayView bytes);
    // The input has ended: after the messages fed, take gives End or Truncated, once.
    void end();
    // The next whole message, or what became of the input; nothing while more bytes are needed
    // (and after End or Truncated).
    std::optional<Incoming> take();

    // The frame of one outgoing message; nothing when it is over maxMessageSize.
    static std::optional<QByteArray> frame(const QByteArray& message);

private:
    QByteArray m_buffer;
    qsizetype m_at = 0;     // where the unread bytes of m_buffer begin
    quint64 m_toDrop = 0;   // bytes of an oversized message still to come
    bool m_dropped = false; // an oversized message was dropped whole, not told yet
    bool m_ended = false;   // no more bytes will come
    bool m_endTold = false; // End or Truncated was given
};
