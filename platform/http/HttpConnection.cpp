#include "platform/http/HttpConnection.h"

#include "platform/http/CurlMultiDriver.h"
#include "platform/http/HttpHeaderBlock.h"

namespace {

// Large reads keep the number of wake-ups and deliveries per gigabyte low.
constexpr long receiveBufferSize = 512 * 1024;
constexpr long maximumRedirects = 20;
constexpr long connectTimeoutSeconds = 30;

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
    void pause() { m_paused = true; }
    void resume();
    void applyResume();

    bool isCancelled() const { return m_cancelled; }
    void transferDone(CURLcode result) override;

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onData(char* data, size_t size, size_t count, void* self);
    void configure(const HttpRequest& request);
    bool readHeaderLine(QByteArrayView line);
    size_t readData(char* data, size_t length);
    bool deliverResponse();
    void deliverEnd(CURLcode result);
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
    std::optional<CURLcode> m_heldEnd; // a completion that arrived while paused
};

HttpConnection::Private::Private(HttpConnection& owner, const HttpRequest& request,
                                 HttpConnectionDelegate* delegate)
    : q(owner)
    , m_delegate(delegate)
    , m_driver(CurlMultiDriver::forCurrentThread())
    , m_easy(curl_easy_init())
{
    configure(request);
    m_driver.whenIdle([this] {
        if (m_cancelled)
            return;
        // Adding the handle only arms libcurl's timer: the transfer and all its events begin
        // from the event loop, never inside this constructor.
        m_attached = curl_multi_add_handle(m_driver.multi(), m_easy) == CURLM_OK;
        if (!m_attached)
            QMetaObject::invokeMethod(
                &q,
                [this] {
                    m_driver.whenIdle([this] {
                        if (!m_cancelled)
                            m_driver.drive([this] { deliverEnd(CURLE_FAILED_INIT); });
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
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, receiveBufferSize);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorText);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &Private::onHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &Private::onData);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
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
    m_driver.whenIdle([this] { release(); });
}

void HttpConnection::Private::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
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
        else if (m_heldEnd)
            deliverEnd(*std::exchange(m_heldEnd, std::nullopt));
    });
}

void HttpConnection::Private::release()
{
    if (m_attached)
        curl_multi_remove_handle(m_driver.multi(), m_easy);
    m_attached = false;
    if (m_easy)
        curl_easy_cleanup(m_easy);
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
    // The chunk is lent, not copied: it lives in libcurl's buffer for the length of the call.
    const QByteArray chunk = QByteArray::fromRawData(data, static_cast<qsizetype>(length));
    m_delegate->connectionDidReceiveData(q, chunk);
    return m_cancelled ? 0 : length;
}

bool HttpConnection::Private::deliverResponse()
{
    m_responseDelivered = true;
    m_delegate->connectionDidReceiveResponse(q, m_block.response());
    return !m_cancelled;
}

void HttpConnection::Private::transferDone(CURLcode result)
{
    if (m_cancelled)
        return;
    release();
    if (m_paused)
        m_heldEnd = result;
    else
        deliverEnd(result);
}

void HttpConnection::Private::deliverEnd(CURLcode result)
{
    if (result == CURLE_OK) {
        if (!m_responseDelivered && m_blockComplete && !deliverResponse())
            return;
        m_delegate->connectionDidFinishLoading(q);
        return;
    }
    HttpFailure failure;
    failure.domain = QStringLiteral("CURLcode");
    failure.code = result;
    failure.message = QString::fromUtf8(m_errorText[0] ? m_errorText : curl_easy_strerror(result));
    m_delegate->connectionDidFail(q, failure);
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
