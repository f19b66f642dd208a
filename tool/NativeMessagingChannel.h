#pragma once

#include <QByteArray>

// The browsers' native-messaging framing on a pair of file descriptors: each message is its
// length as an unsigned 32-bit number in this machine's byte order, then that many bytes of
// UTF-8 JSON. Messages of either direction are limited to maxMessageSize; a larger incoming
// one is read past, so that the next message can still be read.
class NativeMessagingChannel {
public:
    static constexpr quint32 maxMessageSize = 1024 * 1024;

    NativeMessagingChannel(int input, int output);

    struct Incoming {
        enum class Kind {
            Message,   // body holds it
            End,       // the input ended between messages
            TooLarge,  // over maxMessageSize; its bytes were read and dropped
            Truncated, // the input ended inside a message
            Failed,    // the input could not be read
        };
        Kind kind;
        QByteArray body;
    };

    // Blocks until a whole message, or the end of the input.
    Incoming read();
    // False when the message is over maxMessageSize (nothing is written) or could not be
    // written whole.
    bool write(const QByteArray& message);

private:
    enum class Fill { Full, End, Failed };
    // Reads exactly size bytes into data (or drops them, when data is null).
    Fill readExactly(char* data, qint64 size, qint64* got);

    int m_input;
    int m_output;
};
