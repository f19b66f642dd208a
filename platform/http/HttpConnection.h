#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

// An HTTP(S) GET on libcurl's multi interface, driven from the Qt main loop. Every event
// reaches the delegate on the thread that owns the connection, in this order: one response,
// any number of data chunks, then either completion or a failure (a failure can also come
// first). Nothing is delivered after cancel(), nor after the connection is destroyed.
// The response is the final one: redirects that the client follows and challenges that it
// answers itself are not delivered; a failure after them comes alone.
//
// Only http and https are spoken. Redirects are followed (at most 20, never from https to
// http), certificates are checked the standard way, and proxies come from the environment.
// CURL_CA_BUNDLE, when set, names a PEM file of trusted certificates to use instead of the
// system's (as for the curl tool).
//
// No phase waits for ever: connecting (TLS handshake included), waiting for the response head
// once the request is sent, and the body (no byte for the stall limit) each end in a failure
// with a message that names the phase. A connection that ends before a complete response head
// is a failure too.

struct HttpHeader {
    QByteArray name;
    QByteArray value;
};

// The longest each phase of a transfer may take, in seconds; tests make them short.
struct HttpLimits {
    long connectSeconds = 30; // until the connection (and its TLS handshake) is made
    long answerSeconds = 60;  // from the request sent until the response head is complete
    long stallSeconds = 60;   // the longest time without a byte of the body

    bool operator==(const HttpLimits&) const = default;
};

struct HttpRequest {
    QUrl url;
    QList<HttpHeader> headers; // sent as given, in order
    // Credentials answer the server's challenge, once, with any scheme that libcurl speaks.
    std::optional<QString> user;
    std::optional<QString> password;
    HttpLimits limits;
};

struct HttpResponse {
    int statusCode = 0;
    QString reasonPhrase;              // as the server sent it; empty when it sent none
    qint64 expectedContentLength = -1; // -1 when the server announces no length
    QList<HttpHeader> headers;         // of the final response, after redirects
    // A final 401 that carries a challenge (WWW-Authenticate): the server refused the
    // credentials that were offered, or wants some and none were given.
    bool authenticationRefused = false;
    // Content-Length is not one number: given more than once with different values, or not a
    // number at all. expectedContentLength is then -1.
    bool conflictingLengths = false;

    // The first header of that name (case-insensitive), absent when there is none.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

struct HttpFailure {
    QString domain;  // "CURLcode" for the client's own failures
    qint64 code = 0; // the CURLcode number
    // libcurl's error text; for time-outs and for a connection that ended before the answer,
    // a text of ours that names the phase.
    QString message;
    // The network may do better on a later try: no connection, a name not resolved, a reset,
    // a time-out, a body cut short, a connection closed before the answer.
    bool transient = false;
};

class HttpConnection;

class HttpConnectionDelegate {
public:
    virtual ~HttpConnectionDelegate() = default;
    virtual void connectionDidReceiveResponse(HttpConnection& connection,
                                              const HttpResponse& response) = 0;
    // data is lent from the client's receive buffer for the length of the call, and a copy of
    // the QByteArray object would share that buffer: append it to a buffer of your own (append
    // copies the bytes) or make a deep copy to keep it.
    virtual void connectionDidReceiveData(HttpConnection& connection, const QByteArray& data) = 0;
    virtual void connectionDidFinishLoading(HttpConnection& connection) = 0;
    virtual void connectionDidFail(HttpConnection& connection, const HttpFailure& failure) = 0;
};

class HttpConnection : public QObject {
    Q_OBJECT

public:
    // The most bytes one data event delivers (libcurl's receive buffer, when few transfers share
    // the budget of receive buffers).
    static constexpr long largestReceiveBuffer = 512 * 1024;

    // Starts at once; the first event arrives from the event loop, never inside the
    // constructor. The delegate must outlive the connection or cancel it first.
    HttpConnection(const HttpRequest& request, HttpConnectionDelegate* delegate);
    ~HttpConnection() override;

    // Safe from inside any of the delegate's calls; nothing more is delivered afterwards.
    // Destroying the connection, even from inside one of its events, cancels it.
    void cancel();
    bool isCancelled() const;

    // Back-pressure: while paused no more data is read from the network and nothing is
    // delivered (a completion is held too); memory stays bounded when the consumer is slower
    // than the network. Pausing takes effect at once; after resuming, delivery continues from
    // the event loop, never inside resumeReceiving() itself.
    void pauseReceiving();
    void resumeReceiving();

private:
    class Private;
    std::unique_ptr<Private> d;
};
