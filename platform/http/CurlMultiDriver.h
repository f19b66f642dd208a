#pragma once

#include <QObject>
#include <QTimer>

#include <curl/curl.h>
#include <deque>
#include <functional>
#include <unordered_map>

class QSocketNotifier;

// A transfer that the driver reports back to when libcurl has finished it. Its easy handle
// carries a pointer to it as CURLOPT_PRIVATE.
class CurlTransfer {
public:
    virtual void transferDone(CURLcode result) = 0;

protected:
    ~CurlTransfer() = default;
};

// The libcurl multi handle of one thread, driven by that thread's Qt event loop: a socket
// notifier for each socket libcurl watches and one single-shot timer for its time-outs.
//
// libcurl must not be re-entered from its own callbacks, and transfers deliver their events
// from inside those callbacks. So every call into the multi handle goes through drive(), and
// work that touches the multi handle (adding or removing a transfer) or that frees a transfer
// is postponed with whenIdle() until the outermost drive() has returned.
class CurlMultiDriver : public QObject {
    Q_OBJECT

public:
    static CurlMultiDriver& forCurrentThread();
    ~CurlMultiDriver() override;

    CURLM* multi() const { return m_multi; }

    // Runs fn inside the driver: finished transfers are reported afterwards, and postponed
    // work runs when the outermost call returns.
    void drive(const std::function<void()>& fn);
    // Runs fn now when the driver is idle, otherwise as soon as it becomes idle (in order).
    void whenIdle(std::function<void()> fn);

    // Transfers that hold an easy handle, so that each can size its buffers by how many share
    // the memory.
    int transfers() const { return m_transfers; }
    void countTransfer(int change) { m_transfers += change; }

private:
    struct SocketWatch {
        int what = CURL_POLL_NONE; // what libcurl wants to know about the socket
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    CurlMultiDriver();
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* driver, void* watch);
    static int onTimer(CURLM* multi, long timeoutMs, void* driver);
    void watchSocket(curl_socket_t socket, int what);
    void enableNotifiers(curl_socket_t socket);
    QSocketNotifier* notifier(curl_socket_t socket, int type);
    void socketAction(curl_socket_t socket, int events);
    void reportFinished();

    CURLM* m_multi = nullptr;
    QTimer m_timer;
    std::unordered_map<curl_socket_t, SocketWatch> m_watches;
    std::deque<std::function<void()>> m_postponed;
    int m_depth = 0;
    int m_transfers = 0;
};
