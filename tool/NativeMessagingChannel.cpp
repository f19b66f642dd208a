/*
 * Turns readable input into whole messages: when the framing holds none, next() arms the notifier;
 * readOnce() then passes one read to the framing and emits readable(), on which the owner calls
 * next() again.
 */
#include "tool/NativeMessagingChannel.h"

#include "platform/WriteAll.h"

#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

NativeMessagingChannel::NativeMessagingChannel(int input, int output, QObject* parent)
    : QObject(parent)
    , m_input(input)
    , m_output(output)
    , m_notifier(new QSocketNotifier(input, QSocketNotifier::Read, this))
{
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, &NativeMessagingChannel::readOnce);
}

std::optional<NativeMessagingChannel::Incoming> NativeMessagingChannel::next()
{
    // Messages framed before a read failure still go out first; the failure is told after them.
    if (auto incoming = m_framing.take())
        return incoming;
    if (m_failed) {
        if (m_failureTold)
            return std::nullopt;
        m_failureTold = true;
        return Incoming{Incoming::Kind::Failed, {}};
    }
    m_notifier->setEnabled(true);
    return std::nullopt;
}

void NativeMessagingChannel::readOnce()
{
    m_notifier->setEnabled(false);
    char bytes[65536];
    const ssize_t n = ::read(m_input, bytes, sizeof bytes);
    if (n > 0)
        m_framing.feed(QByteArrayView(bytes, n));
    else if (n == 0)
        m_framing.end();
    else if (errno != EINTR && errno != EAGAIN)
        m_failed = true;
    // Emitted even after EINTR or EAGAIN, when nothing was fed: the owner's next call to next()
    // arms the notifier again.
    emit readable();
}

bool NativeMessagingChannel::write(const QByteArray& message)
{
    const auto frame = NativeMessagingFraming::frame(message);
    if (!frame)
        return false;
    return writeAll(m_output, *frame);
}
