// The working half of DMFile: start, stop, abort and the events of its connection and of the
// writer of its local file.
#include "app/download/DMFile.h"
#include "app/download/DMFileNotifications.h"
#include "app/download/DownloadFileException.h"
#include "app/download/HttpStatusText.h"
#include "common/HandOffProtocol.h"
#include "common/Identity.h"
#include "platform/NotificationCenter.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace {
// The size of a file whose answer announced no length.
constexpr quint64 unknownSize = std::numeric_limits<quint64>::max();
// The connection pauses while this many pieces wait in memory to be written, or this many
// written ones wait to be forced to the disk.
constexpr int maxPiecesInMemory = 2;
constexpr int maxPiecesUnforced = 32;

DownloadError engineError(qint64 code, Details details)
{
    return {Identity::applicationIdentifier(), code, std::move(details), {}};
}

Details exceptionDetails(const QString& name, const QString& reason)
{
    return {{QStringLiteral("Type"), QStringLiteral("Exception")},
            {QStringLiteral("Name"), name},
            {QStringLiteral("Reason"), reason}};
}

// "bytes FIRST-LAST/TOTAL" or "bytes */TOTAL"; a part written as "*" stays absent.
struct ContentRange {
    std::optional<quint64> first;
    std::optional<quint64> total;
};

std::optional<ContentRange> contentRangeOf(const HttpResponse& response)
{
    const std::optional<QByteArray> header = response.header("Content-Range");
    if (!header)
        return std::nullopt;
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*bytes\s+(?:(\d+)-\d+|\*)/(\d+|\*)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(*header));
    if (!match.hasMatch())
        return std::nullopt;
    ContentRange range;
    bool ok = false;
    if (const quint64 first = match.captured(1).toULongLong(&ok); ok)
        range.first = first;
    if (const quint64 total = match.captured(2).toULongLong(&ok); ok)
        range.total = total;
    return range;
}

QString statusMessage(const HttpResponse& response)
{
    if (const std::optional<QString> text = httpStatusText(response.statusCode))
        return *text;
    if (!response.reasonPhrase.isEmpty())
        return response.reasonPhrase;
    return QStringLiteral("Unknown status");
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
} // namespace

DMFile::~DMFile()
{
    // The connection goes first: until it is destroyed it may call back into this item, whose
    // writer and buffers must still exist then.
    m_download.reset();
}

bool DMFile::isDownloadableAddress(const QUrl& address)
{
    // Only the web's own schemes: a submission must never make the item copy a local file.
    return address.isValid() && !address.host().isEmpty() &&
           (address.scheme() == u"http" || address.scheme() == u"https");
}

void DMFile::start()
{
    m_download.reset();
    if (m_session != 0)
        m_handle->close();
    m_session = 0;
    m_receiving = m_completing = m_paused = false;
    m_piecesInMemory = m_piecesInFlight = 0;
    setState(DMFileStateUnknown);
    m_cache = m_handle ? m_handle->takeBuffer() : QByteArray();

    if (m_url.isEmpty())
        throw DownloadFileException(QStringLiteral("DownloadFileUrlIsNull"),
                                    QStringLiteral("URL is null"));
    const QUrl url(m_url);
    if (!isDownloadableAddress(url))
        throw DownloadFileException(QStringLiteral("DownloadFileInvalidUrl"),
                                    QStringLiteral("Invalid url [%1]").arg(m_url));

    HttpRequest request;
    request.url = url;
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
            [this](quint64 session, const QString& reason) { writeFailed(session, reason); },
        });
    }
    m_request = std::move(request);
    // The connection opens once the file is: its length on disk decides the range to ask for.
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
    if (recv.size() != 0 && recv.size() != unknownSize)
        recv.setPercent(std::min(100.0, double(length) / double(recv.size()) * 100.0));
}

void DMFile::end(DMFileState state)
{
    if (m_session != 0)
        m_handle->close();
    m_session = 0;
    m_receiving = m_completing = false;
    // What is still collecting is fetched again by the next start; the memory goes now.
    m_cache = QByteArray();
    if (m_download)
        m_download->cancel();
    m_stat.stop();
    setState(state);
}

void DMFile::fileOpened(quint64 session, bool existed, quint64 length)
{
    if (session != m_session)
        return;
    CBTransfert& recv = m_stat.recv();
    recv.setStartBytes(length);
    recv.setBytes(length);
    if (existed) {
        // A known total asks for the rest up to it; an unknown one for everything after the
        // bytes on disk; with no total at all a whole answer starts the file over.
        if (recv.size() == unknownSize)
            m_request.headers.append({"Range", QStringLiteral("bytes=%1-").arg(length).toLatin1()});
        else if (recv.size() != 0)
            m_request.headers.append({"Range", QStringLiteral("bytes=%1-%2")
                                                   .arg(qint64(length))
                                                   .arg(qint64(recv.size()))
                                                   .toLatin1()});
    }
    m_stat.restart();
    HttpConnectionDelegate* const delegate = this;
    m_download = std::make_unique<HttpConnection>(m_request, delegate);
}

void DMFile::pieceStored(quint64 session)
{
    if (session != m_session)
        return;
    --m_piecesInMemory;
    resumeWhenWriterCaughtUp();
}

void DMFile::pieceDurable(quint64 session)
{
    if (session != m_session)
        return;
    --m_piecesInFlight;
    resumeWhenWriterCaughtUp();
    if (m_completing && m_piecesInFlight == 0)
        checkContent();
}

void DMFile::resumeWhenWriterCaughtUp()
{
    if (m_paused && m_piecesInMemory < maxPiecesInMemory && m_piecesInFlight < maxPiecesUnforced) {
        m_paused = false;
        m_download->resumeReceiving();
    }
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
        post(NotificationDMFileLogin, this);
        return;
    }
    const int status = response.statusCode;
    if (status == 416 && isCompleteOnDisk(response)) {
        connection.cancel();
        CBTransfert& recv = m_stat.recv();
        if (recv.size() == 0 || recv.size() == unknownSize)
            recv.setSize(recv.bytes());
        accept(206, 0);
        if (m_receiving)
            complete();
        return;
    }
    if (status != 200 && status != 206) {
        fail(engineError(401, {{QStringLiteral("Type"), QStringLiteral("HTTP Error")},
                               {QStringLiteral("HTTP Code"), status},
                               {QStringLiteral("HTTP Message"), statusMessage(response)}}),
             true);
        return;
    }
    if (response.expectedContentLength == 0) {
        fail(engineError(402, exceptionDetails(QStringLiteral("DownloadFileSizeIsZero"),
                                               QStringLiteral("Size of file is 0"))),
             true);
        return;
    }
    if (status == 206 && !acceptsAnswerToRange(response)) {
        const QString received =
            QString::fromLatin1(response.header("Content-Range").value_or(QByteArray()));
        fail(engineError(
                 405, exceptionDetails(QStringLiteral("DownloadFileRangeMismatch"),
                                       QStringLiteral("Received range '%1' does not continue the "
                                                      "%2 bytes on disk")
                                           .arg(received, QString::number(m_stat.recv().bytes())))),
             true);
        return;
    }
    accept(status, response.expectedContentLength);
}

// A part of the file is only appended where it continues the bytes on disk.
bool DMFile::acceptsAnswerToRange(const HttpResponse& response) const
{
    const std::optional<ContentRange> range = contentRangeOf(response);
    return range && range->first == m_stat.recv().bytes();
}

// The server has nothing after the bytes on disk, and they are the whole file.
bool DMFile::isCompleteOnDisk(const HttpResponse& response) const
{
    const CBTransfert& recv = m_stat.recv();
    if (recv.bytes() == 0)
        return false;
    const std::optional<ContentRange> range = contentRangeOf(response);
    return (range && range->total == recv.bytes()) || recv.size() == recv.bytes();
}

void DMFile::accept(int status, qint64 announcedLength)
{
    setState(DMFileStateDownloading);
    CBTransfert& recv = m_stat.recv();
    recv.setStart(QDateTime::currentDateTimeUtc());
    if (recv.size() == 0)
        recv.setSize(announcedLength < 0 ? unknownSize : quint64(announcedLength));
    if (status == 200) {
        // The whole file again: it is written from its beginning.
        recv.setStartBytes(0);
        recv.setBytes(0);
        m_handle->truncate();
    }
    m_receiving = m_session != 0;
    post(NotificationDMFileBegin, this);
}

void DMFile::connectionDidReceiveData(HttpConnection& connection, const QByteArray& data)
{
    if (!m_receiving)
        return;
    CBTransfert& recv = m_stat.recv();
    if (recv.size() < recv.bytes() + quint64(data.size())) {
        fail(engineError(400, exceptionDetails(QStringLiteral("DownloadFileOverSize"),
                                               QStringLiteral("Receive more data that expected"))),
             false);
        return;
    }
    m_cache.append(data);
    recv.addBytes(data.size());
    if (m_cache.size() >= PieceWriter::pieceSize) {
        handOverPiece();
        if (m_piecesInMemory >= maxPiecesInMemory || m_piecesInFlight >= maxPiecesUnforced) {
            m_paused = true;
            connection.pauseReceiving();
        }
    }
}

void DMFile::handOverPiece()
{
    ++m_piecesInMemory;
    ++m_piecesInFlight;
    m_handle->write(std::exchange(m_cache, m_handle->takeBuffer()));
}

void DMFile::connectionDidFinishLoading(HttpConnection&)
{
    if (m_receiving)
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
    // The content is checked, and the item finished, only once every piece is on disk.
    m_completing = true;
    if (m_piecesInFlight == 0)
        checkContent();
}

void DMFile::checkContent()
{
    m_completing = false;
    // Every piece is on disk and nothing more is written: a finished item keeps no file open.
    m_handle->close();
    m_session = 0;
    const QString expected = mimeFromExt(m_localFile);
    const std::optional<QString> found = mimeFromFile(m_localFile);
    // mimeFromFile() answers the name's own type when the content is of it or of a type it
    // derives from (a spreadsheet is a zip), so the comparison stays exact.
    if (expected == QStringLiteral("*/*") || found == expected) {
        post(NotificationDMFileFinish, this);
        return;
    }
    if (found == QStringLiteral("text/html")) {
        QFile::remove(m_localFile);
        // Without its file the item is not downloaded: it waits, stopped, for the user to deal
        // with the page, and is listed and saved as such meanwhile.
        setState(DMFileStateStopped);
        post(NotificationDMFileWeb, this);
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
    fail({failure.domain, failure.code, {}, failure.message}, false);
}

void DMFile::fail(const DownloadError& error, bool withDetails)
{
    m_receiving = m_completing = false;
    m_error = error;
    setState(DMFileStateAborted);
    post(NotificationDMFileAbort, this, withDetails ? error.details : Details{});
}
