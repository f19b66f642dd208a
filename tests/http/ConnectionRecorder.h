/*
 * Turns the callbacks of one HTTP connection into a list of event names that a test can compare,
 * and keeps the response, failure and body beside it. The delegate methods store their data first
 * and then go through record(), so the hooks see the stored state. waitForEnd() spins an event
 * loop until the last event or a timeout, and run() does so for a connection that lives as long as
 * the call.
 */
#pragma once

#include "platform/http/HttpConnection.h"

#include <QEventLoop>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

// Records the events of one connection. Consecutive data chunks count as one "data" event.
struct Recorder : HttpConnectionDelegate {
    QStringList events;
    HttpResponse response;
    HttpFailure failure;
    QByteArray body;
    bool paused = false;
    bool deliveredWhilePaused = false;
    // Called after each event with its name, then onEnd after the last one.
    std::function<void(HttpConnection&, const QString&)> onEvent;
    std::function<void()> onEnd;

    void record(HttpConnection& connection, const QString& event)
    {
        // Chunks collapse in the list only: response, data, data, finish leaves three entries, but
        // onEvent runs four times.
        if (events.isEmpty() || events.last() != event || event != "data")
            events.append(event);
        // onEvent may destroy the connection, so nothing after this touches it.
        if (onEvent)
            onEvent(connection, event);
        if (onEnd && ended())
            onEnd();
    }

    void connectionDidReceiveResponse(HttpConnection& connection,
                                      const HttpResponse& received) override
    {
        response = received;
        record(connection, "response");
    }
    void connectionDidReceiveData(HttpConnection& connection, const QByteArray& data) override
    {
        // Stays true once set, so one early delivery is still visible after resuming.
        deliveredWhilePaused = deliveredWhilePaused || paused;
        body.append(data);
        record(connection, "data");
    }
    void connectionDidFinishLoading(HttpConnection& connection) override
    {
        deliveredWhilePaused = deliveredWhilePaused || paused;
        record(connection, "finish");
    }
    void connectionDidFail(HttpConnection& connection, const HttpFailure& received) override
    {
        failure = received;
        record(connection, "fail");
    }
    bool ended() const
    {
        return !events.isEmpty() && (events.last() == "finish" || events.last() == "fail");
    }
};

inline HttpRequest get(const QUrl& url, QList<HttpHeader> headers = {})
{
    HttpRequest request;
    request.url = url;
    request.headers = std::move(headers);
    return request;
}

inline void waitForEnd(Recorder& recorder, int timeoutMs = 30000)
{
    QEventLoop loop;
    recorder.onEnd = [&loop] { loop.quit(); };
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // A transfer may have ended before this wait began; then nothing would call onEnd and the loop
    // would run until the timeout.
    if (!recorder.ended())
        loop.exec();
    QVERIFY(recorder.ended());
}

// Runs a connection for the request to its end.
inline void run(const HttpRequest& request, Recorder& recorder)
{
    HttpConnection connection(request, &recorder);
    waitForEnd(recorder);
}
