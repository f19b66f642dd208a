/*
 * Turns a byte stream into length-prefixed messages and back, on two descriptors that it uses but
 * does not close. Reading fetches the four length bytes, then the body, through one helper that
 * absorbs short reads. Each read has to start at a frame boundary, which only the Message and
 * TooLarge results leave behind.
 */
#include "tool/NativeMessagingChannel.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

NativeMessagingChannel::NativeMessagingChannel(int input, int output)
    : m_input(input)
    , m_output(output)
{}

NativeMessagingChannel::Fill NativeMessagingChannel::readExactly(char* data, qint64 size,
                                                                 qint64* got)
{
    char scratch[65536];
    *got = 0;
    while (*got < size) {
        char* into = data ? data + *got : scratch;
        // A dropped body passes through scratch in pieces: 1048577 bytes take at least sixteen
        // reads of 65536 and one of 1.
        const qint64 want = data ? size - *got : std::min<qint64>(size - *got, sizeof scratch);
        const ssize_t n = ::read(m_input, into, size_t(want));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fill::Failed;
        if (n == 0)
            return Fill::End;
        *got += n;
    }
    return Fill::Full;
}

NativeMessagingChannel::Incoming NativeMessagingChannel::read()
{
    using Kind = Incoming::Kind;
    char header[sizeof(quint32)];
    qint64 got = 0;
    switch (readExactly(header, sizeof header, &got)) {
    case Fill::Full:
        break;
    case Fill::End:
        // No bytes at all is a clean end; one to three mean the length itself was cut off.
        return {got == 0 ? Kind::End : Kind::Truncated, {}};
    case Fill::Failed:
        return {Kind::Failed, {}};
    }
    quint32 length = 0;
    std::memcpy(&length, header, sizeof length); // native byte order, as the browsers send it

    const bool tooLarge = length > maxMessageSize;
    QByteArray body;
    if (!tooLarge)
        body.resize(qsizetype(length));
    // A length of 0 returns Full without touching the input, giving a Message with an empty body.
    switch (readExactly(tooLarge ? nullptr : body.data(), length, &got)) {
    case Fill::Full:
        return tooLarge ? Incoming{Kind::TooLarge, {}} : Incoming{Kind::Message, body};
    case Fill::End:
        return {Kind::Truncated, {}};
    case Fill::Failed:
        break;
    }
    return {Kind::Failed, {}};
}

bool NativeMessagingChannel::write(const QByteArray& message)
{
    if (message.size() > qsizetype(maxMessageSize))
        return false;
    const quint32 length = quint32(message.size());
    QByteArray frame(sizeof length, Qt::Uninitialized);
    std::memcpy(frame.data(), &length, sizeof length);
    frame += message;

    const char* p = frame.constData();
    qsizetype left = frame.size();
    while (left > 0) {
        // A pipe may take only part of the frame, so the loop resumes after the bytes already
        // accepted.
        const ssize_t n = ::write(m_output, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}
