#include "platform/TerminationRequests.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The handler may only do what is safe in a signal handler: it writes the signal's number to a
// socket that the main loop watches.
int wakeUpPair[2] = {-1, -1};
constexpr int handledSignals[] = {SIGTERM, SIGINT};

extern "C" void forwardSignal(int signalNumber)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(wakeUpPair[0], &byte, 1);
    errno = savedErrno;
}
} // namespace

TerminationRequests::TerminationRequests(QObject* parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeUpPair) != 0)
        return;
    m_notifier = new QSocketNotifier(wakeUpPair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationRequests::readPending);
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationRequests::~TerminationRequests()
{
    if (!m_notifier)
        return;
    restoreDefaultHandlers();
    ::close(wakeUpPair[0]);
    ::close(wakeUpPair[1]);
    wakeUpPair[0] = wakeUpPair[1] = -1;
}

void TerminationRequests::restoreDefaultHandlers()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

void TerminationRequests::readPending()
{
    unsigned char byte = 0;
    if (::read(wakeUpPair[1], &byte, 1) != 1)
        return;
    // Should the application not manage to quit, a second request ends it at once.
    restoreDefaultHandlers();
    emit requested(byte);
}
