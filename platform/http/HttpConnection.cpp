#include "platform/http/HttpConnection.h"

#include "platform/http/CurlMultiDriver.h"
#include "platform/http/HttpHeaderBlock.h"

#include <QTimer>

#include <algorithm>

namespace {

// Large reads keep the number of wake-ups and deliveries per gigabyte low; with many transfers
// at once they share a budget instead, each with no less than a small read.
constexpr long smallestReceiveBuffer = 64 * 1024;
constexpr long receiveBufferBudget = 2 * 1024 * 1024;
constexpr long maximumRedirects = 20;

QString closedBeforeAnswer()
{
    return QStringLiteral("The server closed the connection before it answered");
}

bool isTransient(CURLcode result)
{
    switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_HTTP2:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2_STREAM:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const
{
    for (const HttpHeader& field : headers) {
        if (field.name.compare(name, Qt::CaseInsensitive) == 0)
            return field.value;
    }
    return std::nullopt;
}

class HttpConnection::Private final : public CurlTransfer {
public:
    Private(HttpConnection& q, const HttpRequest& request, HttpConnectionDelegate* delegate);
    ~Private();

    void cancel();
    void pause();
    void resume();
    void applyResume();

    bool isCancelled() const { return m_cancelled; }
    void transferDone(CURLcode result) override;

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onData(char* data, size_t size, size_t count, void* self);
    static int onConnected(void* self, char*, char*, int, int);
    void configure(const HttpRequest& request);
    bool readHeaderLine(QByteArrayView line);
    size_t readData(char* data, size_t length);
    bool deliverResponse();
    std::optional<HttpFailure> failureOf(CURLcode result) const;
    void deliverEnd(const std::optional<HttpFailure>& failure);
    void timedOut(const QString& message);
    void release();

    HttpConnection& q;
    HttpConnectionDelegate* m_delegate;
    CurlMultiDriver& m_driver;
    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;
    char m_errorText[CURL_ERROR_SIZE] = {};
    HttpHeaderBlock m_block;
    bool m_blockComplete = false;
    bool m_responseDelivered = false;
    bool m_attached = false;
    bool m_cancelled = false;
    bool m_paused = false;
    // The end of a transfer that arrived while paused: its failure, if it failed.
    std::optional<std::optional<HttpFailure>> m_heldEnd;
    HttpLimits m_limits;
    QTimer m_answerTimer; // from each request sent until the final response head is complete
    QTimer m_stallTimer;  // then from byte to byte of the body, while not paused
};

HttpConnection::Private::Private(HttpConnection& owner, const HttpRequest& request,
                                 HttpConnectionDelegate* delegate)
    : q(owner)
    , m_delegate(delegate)
    , m_driver(CurlMultiDriver::forCurrentThread())
    , m_easy(curl_easy_init())
{
    configure(request);
    m_answerTimer.setSingleShot(true);
    QObject::connect(&m_answerTimer, &QTimer::timeout, &q, [this] {
        timedOut(
            QStringLiteral("The server did not answer within %1 s").arg(m_limits.answerSeconds));
    });
    m_stallTimer.setSingleShot(true);
    QObject::connect(&m_stallTimer, &QTimer::timeout, &q, [this] {
        timedOut(QStringLiteral("The download stalled: nothing arrived for %1 s")
                     .arg(m_limits.stallSeconds));
    });
    m_driver.whenIdle([this] {
        if (m_cancelled)
            return;
        // Adding the handle only arms libcurl's timer: the transfer and all its events begin
        // from the event loop, never inside this constructor.
        m_attached = curl_multi_add_handle(m_driver.multi(), m_easy) == CURLM_OK;
        if (m_attached)
            return;
        QMetaObject::invokeMethod(
            &q,
            [this] {
                m_driver.whenIdle([this] {
                    if (!m_cancelled)
                        m_driver.drive([this] { deliverEnd(failureOf(CURLE_FAILED_INIT)); });
                });
            },
            Qt::QueuedConnection);
    });
}

HttpConnection::Private::~Private()
{
    release();
}

void HttpConnection::Private::configure(const HttpRequest& request)
{
    const bool secure = request.url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    curl_easy_setopt(m_easy, CURLOPT_PRIVATE, static_cast<CurlTransfer*>(this));
    curl_easy_setopt(m_easy, CURLOPT_URL, request.url.toEncoded().constData());
    curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_easy, CURLOPT_MAXREDIRS, maximumRedirects);
    // HTTP/1.1 keeps the server's reason phrase, and one long transfer gains nothing from
    // multiplexing.
    curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(m_easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    m_limits = request.limits;
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, m_limits.connectSeconds);
    // libcurl's own low-speed check sees a stall only once its speed average of several
    // seconds has run down; the stall timer sees it at its limit. This one stays as a backstop.
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME,
                     m_limits.stallSeconds + m_limits.answerSeconds);
    m_driver.countTransfer(+1);
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE,
                     std::clamp(receiveBufferBudget / m_driver.transfers(), smallestReceiveBuffer,
                                HttpConnection::largestReceiveBuffer));
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &Private::onHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &Private::onData);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_PREREQFUNCTION, &Private::onConnected);
    curl_easy_setopt(m_easy, CURLOPT_PREREQDATA, this);
    // Like the curl tool: a bundle of trusted certificates other than the system's.
    const QByteArray caBundle = qgetenv("CURL_CA_BUNDLE");
    if (!caBundle.isEmpty())
        curl_easy_setopt(m_easy, CURLOPT_CAINFO, caBundle.constData());
    for (const HttpHeader& header : request.headers) {
        // "Name;" is libcurl's way to send a field with an empty value.
        const QByteArray line =
            header.value.isEmpty() ? header.name + ';' : header.name + ": " + header.value;
        m_headers = curl_slist_append(m_headers, line.constData());
    }
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
    if (request.user) {
        curl_easy_setopt(m_easy, CURLOPT_USERNAME, request.user->toUtf8().constData());
        curl_easy_setopt(m_easy, CURLOPT_PASSWORD,
                         request.password.value_or(QString()).toUtf8().constData());
        curl_easy_setopt(m_easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
}

void HttpConnection::Private::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_delegate = nullptr;
    m_answerTimer.stop();
    m_stallTimer.stop();
    m_driver.whenIdle([this] {
        release();
        // Nothing more is delivered: the head goes too.
        m_block = HttpHeaderBlock();
    });
}

void HttpConnection::Private::pause()
{
    m_paused = true;
    // Waiting for the consumer is no stall of the server.
    m_stallTimer.stop();
}

void HttpConnection::Private::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    if (m_responseDelivered && !m_cancelled && m_easy)
        m_stallTimer.start(std::chrono::seconds(m_limits.stallSeconds));
    // Resumed from the event loop, so that held data never arrives inside the caller's own
    // call to resumeReceiving().
    QMetaObject::invokeMethod(
        &q, [this] { m_driver.whenIdle([this] { applyResume(); }); }, Qt::QueuedConnection);
}

void HttpConnection::Private::applyResume()
{
    if (m_cancelled || m_paused)
        return;
    m_driver.drive([this] {
        if (m_attached)
            curl_easy_pause(m_easy, CURLPAUSE_CONT);
        else if (m_heldEnd) {
            const std::optional<HttpFailure> failure = *m_heldEnd;
            m_heldEnd.reset();
            deliverEnd(failure);
            m_block = HttpHeaderBlock();
        }
    });
}

void HttpConnection::Private::release()
{
    if (m_attached)
        curl_multi_remove_handle(m_driver.multi(), m_easy);
    m_attached = false;
    if (m_easy) {
        curl_easy_cleanup(m_easy);
        m_driver.countTransfer(-1);
    }
    m_easy = nullptr;
    curl_slist_free_all(m_headers);
    m_headers = nullptr;
}

size_t HttpConnection::Private::onHeader(char* data, size_t size, size_t count, void* self)
{
    const size_t length = size * count;
    const bool keepGoing = static_cast<Private*>(self)->readHeaderLine(
        QByteArrayView(data, static_cast<qsizetype>(length)));
    // Any other count than the one given makes libcurl abort the transfer.
    return keepGoing ? length : 0;
}

size_t HttpConnection::Private::onData(char* data, size_t size, size_t count, void* self)
{
    return static_cast<Private*>(self)->readData(data, size * count);
}

// The connection is made (or reused) and the request about to go: from now on the server has
// its limit to answer. Each request of a redirect chain gets the whole limit.
int HttpConnection::Private::onConnected(void* self, char*, char*, int, int)
{
    auto* d = static_cast<Private*>(self);
    if (!d->m_responseDelivered)
        d->m_answerTimer.start(std::chrono::seconds(d->m_limits.answerSeconds));
    return CURL_PREREQFUNC_OK;
}

bool HttpConnection::Private::readHeaderLine(QByteArrayView line)
{
    if (m_cancelled)
        return false;
    if (m_responseDelivered)
        return true; // trailers of a chunked body
    if (line.startsWith("HTTP/"))
        m_blockComplete = false;
    if (!m_block.addLine(line))
        return true;
    const int status = m_block.response().statusCode;
    m_blockComplete = status >= 200;
    if (m_blockComplete && status < 300)
        return deliverResponse();
    // A redirect or a challenge may still be followed or answered by libcurl; the response is
    // known to be final once its body arrives or the transfer ends. A response over https must
    // not be redirected to plain http, even when the chain began over http.
    char* scheme = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_SCHEME, &scheme);
    if (scheme && qstricmp(scheme, "https") == 0)
        curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    return true;
}

size_t HttpConnection::Private::readData(char* data, size_t length)
{
    if (m_cancelled)
        return 0;
    if (m_paused)
        return CURL_WRITEFUNC_PAUSE;
    if (!m_responseDelivered && !deliverResponse())
        return 0;
    if (m_paused)
        return CURL_WRITEFUNC_PAUSE; // nothing of this chunk was delivered yet
    m_stallTimer.start(std::chrono::seconds(m_limits.stallSeconds));
    // The chunk is lent, not copied: it lives in libcurl's buffer for the length of the call.
    const QByteArray chunk = QByteArray::fromRawData(data, static_cast<qsizetype>(length));
    m_delegate->connectionDidReceiveData(q, chunk);
    return m_cancelled ? 0 : length;
}

bool HttpConnection::Private::deliverResponse()
{
    m_responseDelivered = true;
    m_answerTimer.stop();
    m_stallTimer.start(std::chrono::seconds(m_limits.stallSeconds));
    m_delegate->connectionDidReceiveResponse(q, m_block.response());
    return !m_cancelled;
}

void HttpConnection::Private::transferDone(CURLcode result)
{
    if (m_cancelled)
        return;
    // What the phase was is read from the handle before it goes.
    const std::optional<HttpFailure> failure = failureOf(result);
    release();
    m_answerTimer.stop();
    m_stallTimer.stop();
    if (m_paused) {
        m_heldEnd = failure;
        return;
    }
    deliverEnd(failure);
    m_block = HttpHeaderBlock(); // delivered: the head is not needed any more
}

std::optional<HttpFailure> HttpConnection::Private::failureOf(CURLcode result) const
{
    const bool answered = m_responseDelivered || m_blockComplete;
    // libcurl takes a connection that ends inside the response head for a complete answer
    // without a body; without the head's blank line there is no answer at all.
    if (result == CURLE_OK && answered)
        return std::nullopt;
    HttpFailure failure;
    failure.domain = QStringLiteral("CURLcode");
    failure.code = result;
    failure.transient = isTransient(result);
    failure.message = QString::fromUtf8(m_errorText[0] ? m_errorText : curl_easy_strerror(result));
    switch (result) {
    case CURLE_OK:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
        if (!answered) {
            failure.code = CURLE_GOT_NOTHING;
            failure.transient = true;
            failure.message = closedBeforeAnswer();
        }
        break;
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t connected = 0;
        curl_easy_getinfo(m_easy, CURLINFO_PRETRANSFER_TIME_T, &connected);
        if (m_responseDelivered)
            failure.message = QStringLiteral("The download stalled: nothing arrived for %1 s")
                                  .arg(m_limits.stallSeconds);
        else if (connected > 0)
            failure.message =
                QStringLiteral("The server did not answer within %1 s").arg(m_limits.answerSeconds);
        else
            failure.message = QStringLiteral("No connection to the server within %1 s")
                                  .arg(m_limits.connectSeconds);
        break;
    }
    default:
        break;
    }
    return failure;
}

// A phase has gone on for longer than its limit, although bytes may have been trickling in:
// the transfer ends here.
void HttpConnection::Private::timedOut(const QString& message)
{
    m_driver.whenIdle([this, message] {
        if (m_cancelled || !m_easy)
            return;
        release();
        m_answerTimer.stop();
        m_stallTimer.stop();
        HttpFailure failure;
        failure.domain = QStringLiteral("CURLcode");
        failure.code = CURLE_OPERATION_TIMEDOUT;
        failure.transient = true;
        failure.message = message;
        m_driver.drive([this, failure] { deliverEnd(failure); });
    });
}

void HttpConnection::Private::deliverEnd(const std::optional<HttpFailure>& failure)
{
    if (!failure) {
        if (!m_responseDelivered && !deliverResponse())
            return;
        m_delegate->connectionDidFinishLoading(q);
        return;
    }
    m_delegate->connectionDidFail(q, *failure);
}

HttpConnection::HttpConnection(const HttpRequest& request, HttpConnectionDelegate* delegate)
    : d(std::make_unique<Private>(*this, request, delegate))
{}

HttpConnection::~HttpConnection()
{
    d->cancel();
    // A connection destroyed from inside one of its own events is freed once that event has
    // returned into the driver.
    CurlMultiDriver::forCurrentThread().whenIdle([p = d.release()] { delete p; });
}

void HttpConnection::cancel()
{
    d->cancel();
}

bool HttpConnection::isCancelled() const
{
    return d->isCancelled();
}

void HttpConnection::pauseReceiving()
{
    d->pause();
}

void HttpConnection::resumeReceiving()
{
    d->resume();
}
