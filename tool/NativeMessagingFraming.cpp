/*
 * Cuts a byte stream into messages, each preceded by its length as a quint32, and builds such
 * frames for output. feed() stores bytes, and take() moves m_at past what it hands out, one result
 * a call, so a caller repeats it until it returns nothing. The body of an oversized message is
 * counted off in m_toDrop instead of being stored.
 */
#include "tool/NativeMessagingFraming.h"

#include <algorithm>
#include <cstring>

void NativeMessagingFraming::feed(QByteArrayView bytes)
{
    if (m_toDrop > 0) {
        const auto dropped = std::min<quint64>(m_toDrop, quint64(bytes.size()));
        m_toDrop -= dropped;
        bytes = bytes.sliced(qsizetype(dropped));
        if (m_toDrop == 0)
            m_dropped = true;
    }
    if (bytes.isEmpty())
        return;
    // What was taken goes before the buffer grows, so that it holds one message at most.
    if (m_at > 0) {
        m_buffer.remove(0, m_at);
        m_at = 0;
    }
    m_buffer.append(bytes);
}

void NativeMessagingFraming::end()
{
    m_ended = true;
}

std::optional<NativeMessagingFraming::Incoming> NativeMessagingFraming::take()
{
    using Kind = Incoming::Kind;
    // Bytes fed after the oversized message's are still in order behind it.
    if (m_dropped) {
        m_dropped = false;
        return Incoming{Kind::TooLarge, {}};
    }
    const qsizetype available = m_buffer.size() - m_at;
    if (m_toDrop == 0 && available >= qsizetype(sizeof(quint32))) {
        quint32 length = 0;
        std::memcpy(&length, m_buffer.constData() + m_at, sizeof length); // native byte order
        if (length > maxMessageSize) {
            m_at += sizeof length;
            const qsizetype held = std::min<qsizetype>(qsizetype(length), m_buffer.size() - m_at);
            m_at += held;
            // With a length of 2000000 and 65532 body bytes held, 1934468 are left for feed() to
            // discard, and TooLarge is told only once they have gone by.
            m_toDrop = length - quint64(held);
            if (m_toDrop == 0)
                return Incoming{Kind::TooLarge, {}};
        } else if (available - qsizetype(sizeof length) >= qsizetype(length)) {
            // A length of 0 needs no further bytes and gives a Message with an empty body.
            Incoming message{Kind::Message, m_buffer.mid(m_at + qsizetype(sizeof length), length)};
            m_at += qsizetype(sizeof length) + length;
            return message;
        }
    }
    if (!m_ended || m_endTold)
        return std::nullopt;
    m_endTold = true;
    // Even one to three bytes of a length prefix left over count as a message cut short.
    const bool inside = m_toDrop > 0 || m_buffer.size() > m_at;
    return Incoming{inside ? Kind::Truncated : Kind::End, {}};
}

std::optional<QByteArray> NativeMessagingFraming::frame(const QByteArray& message)
{
    if (message.size() > qsizetype(maxMessageSize))
        return std::nullopt;
    const quint32 length = quint32(message.size());
    QByteArray framed(sizeof length, Qt::Uninitialized);
    std::memcpy(framed.data(), &length, sizeof length);
    return framed + message;
}
