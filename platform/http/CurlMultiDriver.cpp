/*
 * Connects one thread's libcurl multi handle to its Qt event loop. libcurl announces the sockets
 * and the time-out it wants through onSocket() and onTimer(); when a notifier or the timer fires,
 * socketAction() hands the event back inside drive(), which then reports finished transfers.
 * m_depth counts the drive() calls in progress, and m_postponed keeps work in order until that
 * count is back to zero.
 */
#include "platform/http/CurlMultiDriver.h"

#include "platform/http/CurlGlobal.h"

#include <QSocketNotifier>

#include <climits>
#include <memory>

CurlMultiDriver& CurlMultiDriver::forCurrentThread()
{
    initialiseCurlOnce();
    // Built on the thread's first call and destroyed when the thread ends, so the reference must
    // not be used from another thread.
    thread_local std::unique_ptr<CurlMultiDriver> driver(new CurlMultiDriver);
    return *driver;
}

CurlMultiDriver::CurlMultiDriver()
    : m_multi(curl_multi_init())
{
    m_timer.setSingleShot(true);
    // CURL_SOCKET_TIMEOUT stands in for a socket and makes libcurl handle its expired time-outs.
    connect(&m_timer, &QTimer::timeout, this, [this] { socketAction(CURL_SOCKET_TIMEOUT, 0); });
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMultiDriver::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMultiDriver::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

CurlMultiDriver::~CurlMultiDriver()
{
    // Closing the cached connections must not call back into a half-destroyed driver.
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, nullptr);
    curl_multi_cleanup(m_multi);
}

void CurlMultiDriver::drive(const std::function<void()>& fn)
{
    ++m_depth;
    fn();
    // Still counted in m_depth, so work that a transfer postpones from transferDone() cannot run
    // in the middle of the message loop.
    reportFinished();
    if (--m_depth > 0)
        return;
    while (!m_postponed.empty() && m_depth == 0) {
        // Taken off the queue before it runs: next() may call drive(), whose own loop would
        // otherwise find the same job and run it again.
        const std::function<void()> next = std::move(m_postponed.front());
        m_postponed.pop_front();
        next();
    }
}

void CurlMultiDriver::whenIdle(std::function<void()> fn)
{
    // An empty queue is required too, so that a call made while earlier jobs wait does not
    // overtake them.
    if (m_depth == 0 && m_postponed.empty())
        fn();
    else
        m_postponed.push_back(std::move(fn));
}

int CurlMultiDriver::onSocket(CURL*, curl_socket_t socket, int what, void* driver, void*)
{
    static_cast<CurlMultiDriver*>(driver)->watchSocket(socket, what);
    return 0;
}

int CurlMultiDriver::onTimer(CURLM*, long timeoutMs, void* driver)
{
    QTimer& timer = static_cast<CurlMultiDriver*>(driver)->m_timer;
    // A negative time-out means that libcurl wants no timer. Zero still goes through the timer, so
    // libcurl is called from the event loop and not from inside this callback.
    if (timeoutMs < 0)
        timer.stop();
    else
        timer.start(static_cast<int>(qMin<long>(timeoutMs, INT_MAX)));
    return 0;
}

void CurlMultiDriver::watchSocket(curl_socket_t socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        const auto found = m_watches.find(socket);
        if (found == m_watches.end())
            return;
        // This may run inside the notifier's own signal: disable now, free later.
        for (QSocketNotifier* notifier : {found->second.read, found->second.write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        // Dropped at once, so a new socket with the same number starts with fresh notifiers.
        m_watches.erase(found);
        return;
    }
    SocketWatch& watch = m_watches[socket];
    watch.what = what;
    // Notifiers are made on first need and then kept: a change from CURL_POLL_IN to CURL_POLL_OUT
    // adds the write one, and enableNotifiers() switches the read one off.
    if ((what == CURL_POLL_IN || what == CURL_POLL_INOUT) && !watch.read)
        watch.read = notifier(socket, QSocketNotifier::Read);
    if ((what == CURL_POLL_OUT || what == CURL_POLL_INOUT) && !watch.write)
        watch.write = notifier(socket, QSocketNotifier::Write);
    enableNotifiers(socket);
}

void CurlMultiDriver::enableNotifiers(curl_socket_t socket)
{
    const auto found = m_watches.find(socket);
    if (found == m_watches.end())
        return;
    const SocketWatch& watch = found->second;
    if (watch.read)
        watch.read->setEnabled(watch.what == CURL_POLL_IN || watch.what == CURL_POLL_INOUT);
    if (watch.write)
        watch.write->setEnabled(watch.what == CURL_POLL_OUT || watch.what == CURL_POLL_INOUT);
}

QSocketNotifier* CurlMultiDriver::notifier(curl_socket_t socket, int type)
{
    const auto notifierType = static_cast<QSocketNotifier::Type>(type);
    auto* notifier = new QSocketNotifier(socket, notifierType, this);
    const int events = notifierType == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, socket, events] {
        if (m_depth == 0) {
            socketAction(socket, events);
            return;
        }
        // A nested event loop run from inside an event: libcurl cannot be re-entered, so the
        // socket waits, without spinning, until the outer call has returned.
        notifier->setEnabled(false);
        // By the time this runs libcurl may want something else or have dropped the socket;
        // enableNotifiers() goes by the current entry and does nothing without one.
        whenIdle([this, socket, events] {
            enableNotifiers(socket);
            socketAction(socket, events);
        });
    });
    return notifier;
}

void CurlMultiDriver::socketAction(curl_socket_t socket, int events)
{
    drive([this, socket, events] {
        int running = 0;
        curl_multi_socket_action(m_multi, socket, events, &running);
    });
}

void CurlMultiDriver::reportFinished()
{
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        // Copied out first, because the message does not outlive the removal of its handle, which
        // transferDone() may bring about.
        const CURLcode result = message->data.result;
        char* transfer = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
        // The cast is valid only because the pointer was stored as a CurlTransfer*, not as a
        // pointer to the derived class.
        reinterpret_cast<CurlTransfer*>(transfer)->transferDone(result);
    }
}
