// The working half of DMFile: start, stop, abort, the attempts of a transfer with their
// retries, and the events of its connection and of the writer of its local file.
#include "app/download/DMFile.h"
#include "app/download/DMFileNotifications.h"
#include "app/download/DownloadFileException.h"
#include "app/download/PieceBuffers.h"
#include "common/HandOffProtocol.h"
#include "platform/NotificationCenter.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
// The connection pauses while this many pieces wait in memory to be written, or this many
// written ones wait to be forced to the disk.
constexpr int maxPiecesInMemory = 2;
constexpr int maxPiecesUnforced = 32;

// Bytes of a whole answer's body looked at, before the bytes on disk give way to it, to tell a
// web page from the file: enough for every sign of HTML that the MIME registry looks for.
constexpr qsizetype pageCheckLength = 4096;

// Whether a validator can guard a range: a weak entity tag (W/"…") promises an equivalent
// file, not the same bytes, and is never sent in If-Range.
bool guardsARange(const QString& validator)
{
    return !validator.startsWith(QStringLiteral("W/"));
}

// A header value from outside as one line: a line break would start a field of its own.
QByteArray headerValue(const QString& text)
{
    QByteArray value = text.toUtf8();
    for (char& c : value) {
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    return value;
}

void post(const QString& name, DMFile* file, const Details& details = {})
{
    NotificationCenter::defaultCenter().post(name, file, details);
}

// The failure as one line, for the retry notification.
QString reasonOf(const DownloadError& error)
{
    if (error.details.contains(QStringLiteral("HTTP Code")))
        return QStringLiteral("HTTP %1 %2")
            .arg(error.details.value(QStringLiteral("HTTP Code")).toString(),
                 error.details.value(QStringLiteral("HTTP Message")).toString());
    if (error.details.contains(QStringLiteral("Reason")))
        return error.details.value(QStringLiteral("Reason")).toString();
    return error.localizedDescription();
}

// The body ended before the file was whole: the connection was cut, whatever the server said.
DownloadError incomplete(quint64 received, std::optional<quint64> due)
{
    const QString reason =
        due ? QStringLiteral("The transfer ended after %1 of %2 bytes").arg(received).arg(*due)
            : QStringLiteral("The transfer ended without a byte of the file");
    return engineError(408, exceptionDetails(QStringLiteral("DownloadFileIncomplete"), reason));
}
} // namespace

DMFile::~DMFile()
{
    // The connection goes first: until it is destroyed it may call back into this item, whose
    // writer and buffers must still exist then.
    m_download.reset();
    PieceBuffers::shared().stopWaiting(this);
    releaseCache();
}

bool DMFile::isDownloadableAddress(const QUrl& address)
{
    // Only the web's own schemes: a submission must never make the item copy a local file.
    return address.isValid() && !address.host().isEmpty() &&
           (address.scheme() == u"http" || address.scheme() == u"https");
}

void DMFile::start()
{
    if (m_retryTimer)
        m_retryTimer->stop();
    endAttempt();
    m_download.reset();
    m_paused = m_begun = m_wholeFileNext = false;
    m_retries = 0;
    m_failureTransient = false;
    m_fileLength.reset();
    m_bytesFromBefore.reset();
    m_versionChanged = false;
    setState(DMFileStateUnknown);
    releaseCache();

    if (m_url.isEmpty())
        throw DownloadFileException(QStringLiteral("DownloadFileUrlIsNull"),
                                    QStringLiteral("URL is null"));
    const QUrl url(m_url);
    if (!isDownloadableAddress(url))
        throw DownloadFileException(QStringLiteral("DownloadFileInvalidUrl"),
                                    QStringLiteral("Invalid url [%1]").arg(m_url));

    HttpRequest request;
    request.url = url;
    request.limits = m_limits;
    if (m_userAgent)
        request.headers.append({"User-Agent", headerValue(*m_userAgent)});
    if (m_cookie && !m_cookie->isEmpty() && *m_cookie != HandOffProtocol::noneValue())
        request.headers.append({"Cookie", headerValue(*m_cookie)});
    if (m_referrer && !m_referrer->isEmpty())
        request.headers.append({"Referer", headerValue(*m_referrer)});
    request.user = m_authenUser;
    request.password = m_authenPass;
    setState(DMFileStateOpening);

    if (!m_handle) {
        m_handle = std::make_unique<PieceWriter>(PieceWriter::Events{
            [this](quint64 session, bool existed, quint64 length) {
                fileOpened(session, existed, length);
            },
            [this](quint64 session) { pieceStored(session); },
            [this](quint64 session) { pieceDurable(session); },
            [this](quint64 session, const std::optional<QString>& contentType) {
                if (session == m_session)
                    checkContent(contentType);
            },
            [this](quint64 session, const QString& reason) { writeFailed(session, reason); },
        });
    }
    m_request = std::move(request);
    beginAttempt();
}

// The connection opens once the file is: its length on disk decides the range to ask for.
void DMFile::beginAttempt()
{
    m_receiving = m_completing = m_paused = m_waitingForBuffer = m_restartPending = false;
    m_pageCheckPending = false;
    m_firstBytes.clear();
    m_promisedEnd.reset();
    m_piecesInMemory = m_piecesInFlight = 0;
    m_session = m_handle->open(m_localFile);
}

void DMFile::stop()
{
    end(DMFileStateStopped);
}

void DMFile::abort()
{
    end(DMFileStateAborted);
}

bool DMFile::isWaitingToRetry() const
{
    return m_retryTimer && m_retryTimer->isActive();
}

bool DMFile::hasUsefulBytes() const
{
    if (!m_fileLength)
        return true;
    return *m_fileLength > 0 && !m_versionChanged;
}

std::optional<quint64> DMFile::lengthOnDisk(const QString& path)
{
    const QFileInfo file(path);
    return file.isFile() ? std::optional(quint64(file.size())) : std::nullopt;
}

void DMFile::countBytesOnDisk(std::optional<quint64> lengthOnDisk)
{
    if (!lengthOnDisk)
        return;
    CBTransfert& recv = m_stat.recv();
    const quint64 length = *lengthOnDisk;
    recv.setBytes(length);
    recv.setStartBytes(length);
    if (const std::optional<quint64> known = knownSize())
        recv.setPercent(std::min(100.0, double(length) / double(*known) * 100.0));
}

std::optional<quint64> DMFile::knownSize() const
{
    const quint64 size = m_stat.recv().size();
    if (size == 0 || size == unknownSize)
        return std::nullopt;
    return size;
}

void DMFile::end(DMFileState state)
{
    if (m_retryTimer)
        m_retryTimer->stop();
    endAttempt();
    // What is still collecting is fetched again by the next start; the memory goes now.
    releaseCache();
    m_request = HttpRequest();
    m_stat.stop();
    setState(state);
}

// Ends the connection and the writer session of the attempt under way; pieces handed over
// are still written.
void DMFile::endAttempt()
{
    m_receiving = m_completing = false;
    m_waitingForBuffer = false;
    m_pageCheckPending = false;
    m_firstBytes.clear();
    PieceBuffers::shared().stopWaiting(this);
    if (m_download)
        m_download->cancel();
    if (m_session != 0)
        m_handle->close();
    m_session = 0;
}

void DMFile::fileOpened(quint64 session, bool existed, quint64 length)
{
    if (session != m_session)
        return;
    CBTransfert& recv = m_stat.recv();
    recv.setStartBytes(length);
    recv.setBytes(length);
    m_attemptStartBytes = length;
    m_fileLength = length;
    if (!m_bytesFromBefore)
        m_bytesFromBefore = length;
    const std::optional<quint64> known = knownSize();
    const bool resume = existed && !std::exchange(m_wholeFileNext, false);
    if (resume && known && length == *known) {
        completeOnDisk();
        return;
    }
    HttpRequest request = m_request;
    m_rangeSent = false;
    if (resume) {
        // A known total asks for the rest up to it; an unknown one for everything after the
        // bytes on disk; with no total at all a whole answer starts the file over.
        if (recv.size() == unknownSize)
            request.headers.append({"Range", QStringLiteral("bytes=%1-").arg(length).toLatin1()});
        else if (known)
            request.headers.append(
                {"Range",
                 QStringLiteral("bytes=%1-%2").arg(qint64(length)).arg(qint64(*known)).toLatin1()});
        m_rangeSent = recv.size() != 0;
        // The part comes only if the file is still the version on disk, else the whole file.
        if (m_rangeSent && m_validator && guardsARange(*m_validator))
            request.headers.append({"If-Range", headerValue(*m_validator)});
    }
    m_stat.restart();
    HttpConnectionDelegate* const delegate = this;
    m_download = std::make_unique<HttpConnection>(request, delegate);
}

void DMFile::pieceStored(quint64 session)
{
    if (session != m_session)
        return;
    --m_piecesInMemory;
    updatePause();
}

void DMFile::pieceDurable(quint64 session)
{
    if (session != m_session)
        return;
    --m_piecesInFlight;
    updatePause();
    if (m_completing && m_piecesInFlight == 0) {
        m_completing = false;
        confirmOnDisk();
    }
}

// The connection waits while the writer is behind or no memory is left for the next bytes.
void DMFile::updatePause()
{
    const bool wait = m_waitingForBuffer || m_piecesInMemory >= maxPiecesInMemory ||
                      m_piecesInFlight >= maxPiecesUnforced;
    if (wait == m_paused || !m_download)
        return;
    m_paused = wait;
    if (wait)
        m_download->pauseReceiving();
    else
        m_download->resumeReceiving();
}

// The end of the file as this answer and the known size tell it; absent when neither does.
std::optional<quint64> DMFile::expectedEnd() const
{
    std::optional<quint64> end = m_restartPending && m_restartSize ? m_restartSize : knownSize();
    if (end == unknownSize)
        end.reset();
    if (m_promisedEnd && (!end || *m_promisedEnd < *end))
        end = m_promisedEnd;
    return end;
}

// A buffer for the next bytes, no larger than what is still to come; false while the budget is
// spent, and the connection then waits until memory comes back.
bool DMFile::takeCache()
{
    if (tryTakeCache())
        return true;
    m_waitingForBuffer = true;
    PieceBuffers::shared().whenAvailable(this, [this] {
        if (!m_receiving || !tryTakeCache())
            return !m_receiving;
        m_waitingForBuffer = false;
        updatePause();
        return true;
    });
    updatePause();
    return false;
}

bool DMFile::tryTakeCache()
{
    if (m_cache.capacity() > 0)
        return true;
    const quint64 received = m_restartPending ? 0 : m_stat.recv().bytes();
    qsizetype wanted = PieceBuffers::largest;
    if (const std::optional<quint64> end = expectedEnd(); end && *end > received)
        wanted = qsizetype(std::min<quint64>(*end - received, quint64(wanted)));
    std::optional<QByteArray> buffer = PieceBuffers::shared().take(wanted);
    if (!buffer)
        return false;
    m_cache = std::move(*buffer);
    return true;
}

void DMFile::releaseCache()
{
    PieceBuffers::shared().giveBack(std::exchange(m_cache, QByteArray()));
}

void DMFile::writeFailed(quint64 session, const QString& reason)
{
    if (session != m_session)
        return;
    fail(engineError(404, exceptionDetails(QStringLiteral("DownloadFileWriteFailed"), reason)),
         true);
}

void DMFile::connectionDidReceiveResponse(HttpConnection& connection, const HttpResponse& response)
{
    if (response.authenticationRefused) {
        // The credentials were refused: wait in Opening for new ones, with nothing written.
        connection.cancel();
        post(NotificationDMFileLogin(), this);
        return;
    }
    const AnswerVerdict verdict =
        checkAnswer(response, {m_attemptStartBytes, knownSize(), m_rangeSent, m_validator});
    switch (verdict.kind) {
    case AnswerVerdict::Kind::Accept:
        accept(verdict, response);
        return;
    case AnswerVerdict::Kind::CompleteOnDisk:
        connection.cancel();
        if (verdict.size)
            m_stat.recv().setSize(*verdict.size);
        completeOnDisk();
        return;
    case AnswerVerdict::Kind::WholeFileAgain:
        // Nothing of the partial is lost until the first byte of the new file arrives.
        m_versionChanged = true;
        endAttempt();
        m_wholeFileNext = true;
        beginAttempt();
        return;
    case AnswerVerdict::Kind::RetryLater:
        failTransiently(verdict.error, true, reasonOf(verdict.error), verdict.retryAfter);
        return;
    case AnswerVerdict::Kind::Refuse:
        fail(verdict.error, true);
        return;
    }
}

void DMFile::accept(const AnswerVerdict& verdict, const HttpResponse& response)
{
    if (m_state != DMFileStateDownloading)
        setState(DMFileStateDownloading);
    CBTransfert& recv = m_stat.recv();
    recv.setStart(QDateTime::currentDateTimeUtc());
    m_promisedEnd = verdict.promisedEnd;
    m_restartPending = verdict.restart;
    if (verdict.changed)
        m_versionChanged = true;
    if (verdict.restart) {
        m_restartSize = verdict.size;
        m_restartValidator = verdict.validator;
        m_pageCheckPending = m_attemptStartBytes > 0;
        m_announcedType = response.header("Content-Type").value_or(QByteArray());
    } else {
        if (verdict.size)
            recv.setSize(*verdict.size);
        if (verdict.validator)
            m_validator = verdict.validator;
    }
    m_receiving = m_session != 0;
    if (m_receiving)
        takeCache();
    if (!std::exchange(m_begun, true))
        post(NotificationDMFileBegin(), this);
}

// Before the bytes on disk give way to a whole answer, its first bytes tell whether it is the
// file at all: a web page in its place (a sign-in page, say) leaves the partial, its size and
// its version as they were for the next resume, and the item waits, stopped, for the user to
// deal with the page. False then; otherwise the file starts over.
bool DMFile::restartUnlessPage()
{
    m_pageCheckPending = false;
    if (isPageInPlaceOf(m_localFile, m_firstBytes, m_announcedType)) {
        m_restartPending = false;
        end(DMFileStateStopped);
        post(NotificationDMFileWeb(), this);
        return false;
    }
    takeOnRestart();
    return true;
}

// The body's first byte: the file starts over, and belongs to the version of the answer.
void DMFile::takeOnRestart()
{
    m_restartPending = false;
    m_handle->truncate();
    m_fileLength = 0;
    m_bytesFromBefore = 0;
    m_versionChanged = false;
    CBTransfert& recv = m_stat.recv();
    recv.setStartBytes(0);
    recv.setBytes(0);
    m_attemptStartBytes = 0;
    if (m_restartSize)
        recv.setSize(*m_restartSize);
    m_validator = m_restartValidator;
}

// Nothing is missing from the file on disk: it is checked and finished without a body.
void DMFile::completeOnDisk()
{
    if (m_download)
        m_download->cancel();
    if (m_state != DMFileStateDownloading)
        setState(DMFileStateDownloading);
    m_stat.recv().setStart(QDateTime::currentDateTimeUtc());
    m_receiving = m_session != 0;
    if (!std::exchange(m_begun, true))
        post(NotificationDMFileBegin(), this);
    if (m_receiving)
        complete();
}

void DMFile::connectionDidReceiveData(HttpConnection&, const QByteArray& data)
{
    if (!m_receiving)
        return;
    if (m_pageCheckPending) {
        m_firstBytes.append(data);
        if (m_firstBytes.size() < pageCheckLength || !restartUnlessPage())
            return;
        takeData(std::exchange(m_firstBytes, QByteArray()));
        return;
    }
    if (m_restartPending)
        takeOnRestart();
    takeData(data);
}

void DMFile::takeData(const QByteArray& data)
{
    CBTransfert& recv = m_stat.recv();
    const quint64 after = recv.bytes() + quint64(data.size());
    if (recv.size() < after || (m_promisedEnd && *m_promisedEnd < after)) {
        fail(engineError(400, exceptionDetails(QStringLiteral("DownloadFileOverSize"),
                                               QStringLiteral("Receive more data that expected"))),
             false);
        return;
    }
    m_cache.append(data);
    recv.addBytes(data.size());
    if (m_cache.size() >= PieceWriter::pieceSize) {
        handOverPiece();
        const std::optional<quint64> end = expectedEnd();
        if (!end || recv.bytes() < *end)
            takeCache();
        updatePause();
    }
}

void DMFile::handOverPiece()
{
    ++m_piecesInMemory;
    ++m_piecesInFlight;
    if (m_fileLength)
        *m_fileLength += quint64(m_cache.size());
    m_handle->write(std::exchange(m_cache, QByteArray()));
}

// The server ended its answer. The file is finished only when it holds every byte the answer
// promised and the whole known size.
void DMFile::connectionDidFinishLoading(HttpConnection&)
{
    if (!m_receiving)
        return;
    if (m_pageCheckPending && !m_firstBytes.isEmpty()) {
        // The whole body is shorter than what a page is told by.
        if (!restartUnlessPage())
            return;
        takeData(std::exchange(m_firstBytes, QByteArray()));
        if (!m_receiving)
            return;
    }
    const std::optional<quint64> known = knownSize();
    if (m_restartPending) {
        // A whole file announced, and not one byte of it: the bytes on disk stay as they were.
        if (m_attemptStartBytes == 0 && !known) {
            fail(engineError(402, exceptionDetails(QStringLiteral("DownloadFileSizeIsZero"),
                                                   QStringLiteral("Size of file is 0"))),
                 true);
            return;
        }
        const DownloadError error = incomplete(0, m_promisedEnd ? m_promisedEnd : known);
        failTransiently(error, true, reasonOf(error));
        return;
    }
    const quint64 end = m_stat.recv().bytes();
    if (m_promisedEnd && end < *m_promisedEnd) {
        const DownloadError error = incomplete(end, m_promisedEnd);
        failTransiently(error, true, reasonOf(error));
        return;
    }
    if (known && end < *known) {
        if (m_promisedEnd && end > m_attemptStartBytes) {
            // A whole part, though not the whole file: the rest is asked for at once.
            if (!m_cache.isEmpty())
                handOverPiece();
            endAttempt();
            beginAttempt();
            return;
        }
        const DownloadError error = incomplete(end, known);
        failTransiently(error, true, reasonOf(error));
        return;
    }
    if (!known)
        m_stat.recv().setSize(end);
    complete();
}

void DMFile::complete()
{
    m_receiving = false;
    setState(DMFileStateDownloaded);
    if (m_session == 0)
        return; // an observer of the change ended the transfer
    if (!m_cache.isEmpty())
        handOverPiece();
    // The file is confirmed, its content checked and the item finished only once every piece
    // is on disk.
    if (m_piecesInFlight == 0)
        confirmOnDisk();
    else
        m_completing = true;
}

// The content is read on the disk thread: the main thread never waits for the disk.
void DMFile::confirmOnDisk()
{
    m_handle->confirm([path = m_localFile] { return mimeFromFile(path); });
}

void DMFile::checkContent(const std::optional<QString>& found)
{
    // Every piece is on disk and nothing more is written: a finished item keeps no file open
    // and no buffer.
    m_handle->close();
    m_session = 0;
    releaseCache();
    m_request = HttpRequest();
    const QString expected = mimeFromExt(m_localFile);
    // mimeFromFile() answers the name's own type when the content is of it or of a type it
    // derives from (a spreadsheet is a zip), so the comparison stays exact.
    if (expected == QStringLiteral("*/*") || found == expected) {
        post(NotificationDMFileFinish(), this);
        return;
    }
    if (found == QStringLiteral("text/html")) {
        // A page that this start downloaded from its first byte goes, for nothing the user had
        // goes with it; bytes that the file held before stay, whatever they are.
        if (m_bytesFromBefore == quint64(0))
            QFile::remove(m_localFile);
        // The page's length and version are not the file's: kept, they would make the next
        // answer look too long or changed, or the file look complete.
        m_stat.recv().setSize(0);
        m_validator.reset();
        // Without its file the item is not downloaded: it waits, stopped, for the user to deal
        // with the page, and is listed and saved as such meanwhile.
        setState(DMFileStateStopped);
        post(NotificationDMFileWeb(), this);
        return;
    }
    const QString reason =
        QStringLiteral("Invalid mime type.\nMust received '%1' but received '%2'")
            .arg(expected, found.value_or(QStringLiteral("(null)")));
    fail(engineError(403, exceptionDetails(QStringLiteral("DownloadFileMimeInvalid"), reason)),
         true);
}

void DMFile::connectionDidFail(HttpConnection&, const HttpFailure& failure)
{
    const DownloadError error{failure.domain, failure.code, {}, failure.message};
    if (failure.transient)
        failTransiently(error, false, failure.message);
    else
        fail(error, false);
}

// A failure that may pass: what arrived of the body goes to the disk, so that the next try
// continues after it, and the item tries again later, until its retries are used up.
void DMFile::failTransiently(const DownloadError& error, bool withDetails, const QString& reason,
                             std::optional<std::chrono::milliseconds> retryAfter)
{
    if (m_receiving && !m_restartPending && !m_cache.isEmpty())
        handOverPiece();
    if (m_retries >= m_retryLimit) {
        fail(error, withDetails, true);
        return;
    }
    ++m_retries;
    const std::chrono::milliseconds delay = RetryPolicy::delayBefore(m_retries, retryAfter);
    endAttempt();
    releaseCache();
    m_error = error;
    if (!m_retryTimer) {
        m_retryTimer = std::make_unique<QTimer>();
        m_retryTimer->setSingleShot(true);
        connect(m_retryTimer.get(), &QTimer::timeout, this, &DMFile::beginAttempt);
    }
    m_retryDue = QDeadlineTimer(delay);
    m_retryTimer->start(delay);
    post(NotificationDMFileRetry(), this,
         {{QStringLiteral("Attempt"), m_retries},
          {QStringLiteral("Limit"), m_retryLimit},
          {QStringLiteral("Delay"), double(delay.count()) / 1000.0},
          {QStringLiteral("Reason"), reason}});
}

void DMFile::fail(const DownloadError& error, bool withDetails, bool transient)
{
    m_receiving = m_completing = m_waitingForBuffer = m_pageCheckPending = false;
    m_firstBytes.clear();
    // Nothing more of this answer is wanted.
    if (m_download)
        m_download->cancel();
    PieceBuffers::shared().stopWaiting(this);
    releaseCache();
    m_error = error;
    m_failureTransient = transient;
    setState(DMFileStateAborted);
    post(NotificationDMFileAbort(), this, withDetails ? error.details : Details{});
}
