#pragma once

#include "app/download/AnswerCheck.h"
#include "app/download/CBStat.h"
#include "app/download/DMFileState.h"
#include "app/download/DownloadError.h"
#include "app/download/PieceWriter.h"
#include "app/download/RetryPolicy.h"
#include "platform/http/HttpConnection.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

// One download: the address to fetch, the local file to write, the cookie and credentials to
// present, its state, its pair of transfer meters and its last failure. Items live on the main
// thread; every notification they post is delivered synchronously on it.
class DMFile : public QObject, private HttpConnectionDelegate {
    Q_OBJECT

public:
    // An item in state Unknown, made from a submission. Raises "DownloadFileUrlIsNull",
    // "DownloadFileCookieIsNull" or "DownloadFileLocalFileIsNull" (DownloadFileException),
    // checked in that order; the text "None" stands for no cookie.
    static std::shared_ptr<DMFile> fileWithURLString(const QString& url, const QString& cookie,
                                                     const QString& localFile);
    // An item restored from its saved form (dictionaryValue()), made in its saved state: no change
    // is posted. Raises "DownloadFileDictionaryIsEmpty", or names the first of "url",
    // "localFile", "size" and "state" that is missing. An optional "cookie" entry is taken as
    // the cookie.
    static std::shared_ptr<DMFile> fileWithDictionary(const QVariantMap& dictionary);

    DMFile(const QString& url, const QString& cookie, const QString& localFile);
    explicit DMFile(const QVariantMap& dictionary);
    ~DMFile() override;

    // The saved form: "url", "localFile", "size" (quint64, the total size, 0 until announced),
    // "state" (quint32) and, once an answer gave one, "validator" (text). Creation time, user
    // agent, cookie, referrer and credentials are not saved.
    QVariantMap dictionaryValue() const;
    // Whether form is the saved form of the item as it is now: exactly dictionaryValue().
    bool matchesSavedForm(const QVariantMap& form) const;

    DMFileState state() const { return m_state; }
    // Posts NotificationDMFileChangeState(), then stores the value: observers still see the old
    // state. Setting the stored value again posts as well.
    void setState(DMFileState state);

    // Display texts of the receiving meter, computed on every read. While a retry waits, eta()
    // tells which and when instead: "retry 2/5 in 8s".
    QString speed() const;
    QString percent() const;
    QString current() const;
    QString size() const;
    QString eta() const;

    // The value of a property by its name, as the download list reads its columns;
    // raises UndefinedKeyException for a name that is no property.
    QVariant valueForKey(const QString& key) const;

    // The MIME type that the file name promises, "*/*" when unknown, and the type of the
    // content stored at path (absent when it cannot be read).
    static QString mimeFromExt(const QString& path);
    static std::optional<QString> mimeFromFile(const QString& path);
    // Whether an answer whose body begins with firstBytes, announced with this Content-Type
    // field, is a web page in place of the file at path: HTML by its first bytes, or text
    // announced as "text/html", where the name promises neither HTML nor text.
    static bool isPageInPlaceOf(const QString& path, const QByteArray& firstBytes,
                                const QByteArray& contentType);

    // Whether an item downloads from address: a valid http or https address with a host.
    static bool isDownloadableAddress(const QUrl& address);

    // Begins the transfer again: cancels the current one, then, once the local file is open,
    // asks for what is missing from it; a file that already holds the whole known size is not
    // asked for again but checked and finished. Raises "DownloadFileUrlIsNull" and
    // "DownloadFileInvalidUrl" (only http and https are downloaded).
    //
    // The item finishes only with every byte the answer promised and the known size on disk.
    // A failure that may pass (see RetryPolicy) is tried again by the item itself, from the
    // bytes on disk, up to retryLimit() times: meanwhile the state stays Opening or Downloading,
    // NotificationDMFileRetry() is posted and eta() tells when. Only when the tries are used up,
    // or at once for any other failure, is the failure stored and NotificationDMFileAbort()
    // posted.
    void start();
    // End the transfer, by the user's wish (state Stopped) or after a failure (Aborted), and
    // cancel a retry that is waiting. Pieces already handed to the disk are written; bytes
    // still collecting are dropped. The item keeps no buffer of its transfer afterwards.
    void stop();
    void abort();
    // Shows in the receiving meter what the local file already holds (its lengthOnDisk(), none
    // when there is no file), as a restored item's row should before its next start() counts it
    // again.
    void countBytesOnDisk(std::optional<quint64> lengthOnDisk);
    // The length of the regular file at path; thread-safe.
    static std::optional<quint64> lengthOnDisk(const QString& path);

    // Absent for an item restored from its saved form.
    std::optional<QDateTime> created() const { return m_created; }
    void setCreated(const std::optional<QDateTime>& created) { m_created = created; }
    CBStat& stat() { return m_stat; }
    const CBStat& stat() const { return m_stat; }
    void setStat(const CBStat& stat) { m_stat = stat; }
    const std::optional<DownloadError>& error() const { return m_error; }
    void setError(const std::optional<DownloadError>& error) { m_error = error; }
    // Never holds a user name or password: those of an address given here become the item's
    // credentials (authenUser, authenPass), kept in memory only.
    QString url() const { return m_url; }
    void setUrl(const QString& url);
    // Absent: no "User-Agent" of the item's own.
    std::optional<QString> userAgent() const { return m_userAgent; }
    void setUserAgent(const std::optional<QString>& userAgent) { m_userAgent = userAgent; }
    std::optional<QString> authenUser() const { return m_authenUser; }
    void setAuthenUser(const std::optional<QString>& authenUser) { m_authenUser = authenUser; }
    // Held in memory only; never part of the saved form.
    std::optional<QString> authenPass() const { return m_authenPass; }
    void setAuthenPass(const std::optional<QString>& authenPass) { m_authenPass = authenPass; }
    std::optional<QString> cookie() const { return m_cookie; }
    void setCookie(const std::optional<QString>& cookie) { m_cookie = cookie; }
    // The page the download was started from, sent as "Referer"; held in memory only.
    std::optional<QString> referrer() const { return m_referrer; }
    void setReferrer(const std::optional<QString>& referrer) { m_referrer = referrer; }
    QString localFile() const { return m_localFile; }
    void setLocalFile(const QString& localFile) { m_localFile = localFile; }
    // The owner's request to select this item's row at the next refresh; the item never reads it.
    bool select() const { return m_select; }
    void setSelect(bool select) { m_select = select; }
    // Anything the owner attaches to the item; the item never reads it.
    QVariant tag() const { return m_tag; }
    void setTag(const QVariant& tag) { m_tag = tag; }
    // The current or last connection; none before the first start().
    HttpConnection* download() const { return m_download.get(); }
    // The writer of the local file; none before the first start().
    PieceWriter* handle() const { return m_handle.get(); }
    // Received bytes that are not yet handed to the writer.
    const QByteArray& cache() const { return m_cache; }

    // How long each phase of a transfer may take (connecting, waiting for the answer, a body
    // without a byte) before it fails as a time-out; from the next start() on.
    HttpLimits limits() const { return m_limits; }
    void setLimits(const HttpLimits& limits) { m_limits = limits; }
    // How many times a start() tries again after failures that may pass; 0: never.
    int retryLimit() const { return m_retryLimit; }
    void setRetryLimit(int limit) { m_retryLimit = std::max(0, limit); }
    // A retry is waiting for its time; stop() and abort() cancel it.
    bool isWaitingToRetry() const;
    // Downloaded, its whole body received, while its last pieces are still being forced to
    // disk and its file checked: not yet finished.
    bool isFinishing() const { return m_state == DMFileStateDownloaded && m_session != 0; }
    // The last failure was one that may pass (network, time-out, busy server) and its retries
    // are used up: the bytes on disk are sound and the next start() resumes from them. False
    // after any other failure, and until the first one.
    bool failureIsTransient() const { return m_failureTransient; }
    // Whether the local file holds bytes that a later start() builds on (a partial to resume,
    // or the whole file): this start found or wrote some, and no answer's validator said that
    // the file on the server changed since. False when nothing was written. True until this
    // start has opened the file: what it holds then is not known, so it is worth keeping. An
    // owner that deletes the files of failed downloads deletes only those without.
    bool hasUsefulBytes() const;
    // What tells the version of the file on disk from another one on the server (an entity tag
    // or a date), as the last answer whose body reached the file gave it; absent when unknown.
    // Sent back with a resume, so that a changed file is downloaded again instead of being
    // continued. Part of what an owner saves with the item.
    std::optional<QString> validator() const { return m_validator; }
    void setValidator(const std::optional<QString>& validator) { m_validator = validator; }

private:
    // A member of the saved form: its key, the failure raised when a saved form lacks it (an
    // optional member is saved only when the item has it, and may be missing), and how it is
    // read from and given back to an item. The form is built, restored and compared from this
    // one list.
    struct SavedMember {
        QString key;
        const char* missingName;
        const char* missingReason;
        bool optional;
        QVariant (*save)(const DMFile&);
        void (*restore)(DMFile&, const QVariant&);
    };
    static const QList<SavedMember>& savedMembers();

    void connectionDidReceiveResponse(HttpConnection& connection,
                                      const HttpResponse& response) override;
    void connectionDidReceiveData(HttpConnection& connection, const QByteArray& data) override;
    void connectionDidFinishLoading(HttpConnection& connection) override;
    void connectionDidFail(HttpConnection& connection, const HttpFailure& failure) override;

    void beginAttempt();
    void fileOpened(quint64 session, bool existed, quint64 length);
    void pieceStored(quint64 session);
    void pieceDurable(quint64 session);
    void updatePause();
    std::optional<quint64> expectedEnd() const;
    bool takeCache();
    bool tryTakeCache();
    void releaseCache();
    void writeFailed(quint64 session, const QString& reason);

    std::optional<quint64> knownSize() const;
    void accept(const AnswerVerdict& verdict, const HttpResponse& response);
    void takeData(const QByteArray& data);
    bool restartUnlessPage();
    void takeOnRestart();
    void completeOnDisk();
    void handOverPiece();
    void complete();
    void confirmOnDisk();
    void checkContent(const std::optional<QString>& found);
    void endAttempt();
    void failTransiently(const DownloadError& error, bool withDetails, const QString& reason,
                         std::optional<std::chrono::milliseconds> retryAfter = std::nullopt);
    void fail(const DownloadError& error, bool withDetails, bool transient = false);
    void end(DMFileState state);

    std::optional<QDateTime> m_created;
    CBStat m_stat;
    std::optional<DownloadError> m_error;
    DMFileState m_state = DMFileStateUnknown;
    QString m_url;
    std::optional<QString> m_userAgent;
    std::optional<QString> m_authenUser;
    std::optional<QString> m_authenPass;
    std::optional<QString> m_cookie;
    std::optional<QString> m_referrer;
    QString m_localFile;
    bool m_select = false;
    QVariant m_tag;
    std::unique_ptr<HttpConnection> m_download;
    std::unique_ptr<PieceWriter> m_handle;
    QByteArray m_cache;
    std::optional<QString> m_validator;
    HttpLimits m_limits;

    // The transfer under way: its request without the range (the length on disk decides that
    // once the file is open; empty once the transfer is over), its writer session (0 when
    // none), and where its body stands.
    HttpRequest m_request;
    quint64 m_session = 0;
    bool m_begun = false;            // NotificationDMFileBegin() was posted for this start()
    bool m_receiving = false;        // an answer was accepted; its body is being written
    bool m_completing = false;       // the body is complete; waiting for the last piece on disk
    bool m_paused = false;           // the connection is paused, by updatePause()
    bool m_waitingForBuffer = false; // for memory from PieceBuffers
    int m_piecesInMemory = 0;        // handed to the writer, not yet in the file
    int m_piecesInFlight = 0;        // handed to the writer, not yet forced to the disk

    // The attempt under way: what its request asked for and what its answer promised.
    bool m_rangeSent = false;
    bool m_wholeFileNext = false;         // the next attempt asks for the whole file
    quint64 m_attemptStartBytes = 0;      // bytes on disk when the attempt began
    std::optional<quint64> m_promisedEnd; // the file's length once this answer's body is in
    // An answer that restarts the file: the partial goes, and its size and validator come,
    // with the first byte of its body. Where bytes on disk would go, the body's first bytes are
    // held back until they show whether it is a web page instead of the file.
    bool m_restartPending = false;
    std::optional<quint64> m_restartSize;
    std::optional<QString> m_restartValidator;
    bool m_pageCheckPending = false;
    QByteArray m_announcedType; // the Content-Type field of that answer
    QByteArray m_firstBytes;

    // What the local file holds in this start(): its length once the pieces handed to the
    // writer are in (absent until the file is open), how much of that it held when the start
    // began (0 once the file started over), and whether an answer's validator said that the
    // file on the server is no longer the version on disk.
    std::optional<quint64> m_fileLength;
    std::optional<quint64> m_bytesFromBefore;
    bool m_versionChanged = false;

    int m_retryLimit = RetryPolicy::defaultLimit;
    int m_retries = 0; // retries of this start() so far
    bool m_failureTransient = false;
    std::unique_ptr<QTimer> m_retryTimer;
    QDeadlineTimer m_retryDue;
};
