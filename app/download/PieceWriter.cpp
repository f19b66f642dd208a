/*
 * Writes the pieces of a download to its file on a small pool of disk threads and reports results
 * on the owner's thread. The public methods queue jobs, and drain runs them in the order queued,
 * so open must come before the calls that need a file. A written piece is reported as stored, then
 * passed to a separate forcing task that reports it durable after fdatasync. The callbacks carry
 * the session number that open returned, which tells late results of an earlier file from those of
 * the present one.
 */
#include "app/download/PieceWriter.h"

#include "app/download/PieceBuffers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {
// A few threads serve every item. One item's writes never run on two of them at once, nor do
// its forced writes; nothing running on them waits for anything but the disk.
QThreadPool& diskPool()
{
    static QThreadPool pool;
    // The initialiser of a static runs once, even when several threads arrive together, so the
    // limit is set before any caller gets the pool.
    static const bool sized = [] {
        pool.setMaxThreadCount(4);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

QString systemError(int error)
{
    return QString::fromStdString(std::error_code(error, std::generic_category()).message());
}

// Writes all of data at offset; 0 or the errno of the failure.
int writeAt(int fd, const QByteArray& data, off_t offset)
{
    const char* next = data.constData();
    qsizetype left = data.size();
    // One pwrite may take less than it was given. With 10 bytes for offset 100 and 4 taken, the
    // next round writes 6 bytes at 104.
    while (left > 0) {
        const ssize_t written = ::pwrite(fd, next, size_t(left), offset);
        if (written < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR)
                continue;
            return errno;
        }
        // No progress and no errno would make this loop endless, so it is reported as a full disk.
        if (written == 0)
            return ENOSPC;
        next += written;
        left -= written;
        offset += written;
    }
    return 0;
}

// An open file, closed when the last of its users lets it go: the writing may close it while
// the forcing of its last pieces is still under way.
struct OpenFile {
    explicit OpenFile(int descriptor)
        : fd(descriptor)
    {}
    ~OpenFile() { ::close(fd); }
    // A copy would close the same descriptor a second time, by then perhaps another file's.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    const int fd;
};
} // namespace

// The state shared with the pool threads. Tasks hold it by shared_ptr, so it outlives the
// PieceWriter while work is still queued.
struct PieceWriter::Channel : std::enable_shared_from_this<PieceWriter::Channel> {
    // A piece that is in the file and still to be forced to the disk.
    struct Unforced {
        quint64 session;
        std::shared_ptr<OpenFile> file;
    };

    std::mutex mutex;
    // Guarded by mutex.
    std::deque<std::function<void(Channel&)>> jobs;
    // True from the moment a drain is handed to the pool until it finds no job; this keeps one
    // item's jobs from running side by side.
    bool draining = false;
    std::vector<Unforced> unforced;
    bool forcing = false;
    quint64 session = 0;          // of the file being written
    bool failed = false;          // that session writes nothing more
    PieceWriter* owner = nullptr; // null once it is gone

    // Used only by the job that runs.
    std::shared_ptr<OpenFile> file;
    QByteArray path;
    quint64 offset = 0;

    // Runs event on the owner's thread, unless the owner is gone by then.
    void deliver(std::function<void(PieceWriter&)> event)
    {
        // The lock is held until the event is posted, so the destructor cannot clear owner in
        // between. Qt drops a posted call if its target is destroyed first.
        std::lock_guard lock(mutex);
        if (owner) {
            PieceWriter* target = owner;
            QMetaObject::invokeMethod(
                target, [target, event = std::move(event)] { event(*target); },
                Qt::QueuedConnection);
        }
    }

    bool hasFailed()
    {
        // The forcing task may set the flag from another thread while a job runs, hence the lock.
        std::lock_guard lock(mutex);
        return failed;
    }

    void fail(quint64 failedSession, int error) { fail(failedSession, systemError(error)); }

    void fail(quint64 failedSession, const QString& reason)
    {
        {
            std::lock_guard lock(mutex);
            // A late fdatasync error from an earlier file is still reported, under its own number,
            // but does not stop the file now being written.
            if (failedSession == session)
                failed = true;
        }
        deliver([failedSession, reason](PieceWriter& w) {
            if (w.m_events.failed)
                w.m_events.failed(failedSession, reason);
        });
    }

    void closeFile()
    {
        // With no file open nothing is emitted, so closing twice gives one closed signal.
        if (!file)
            return;
        file.reset();
        deliver([](PieceWriter& w) { emit w.closed(); });
    }

    void drain()
    {
        for (;;) {
            std::function<void(Channel&)> job;
            {
                std::lock_guard lock(mutex);
                // The empty check and the clearing of draining share one lock. A job queued at
                // that moment is either seen here or starts a new drain.
                if (jobs.empty()) {
                    draining = false;
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Runs without the lock, because jobs take the same non-recursive mutex themselves.
            job(*this);
        }
    }

    // Forces what has been written since the last time, in one fdatasync per file.
    static void force(const std::shared_ptr<Channel>& channel)
    {
        Channel& c = *channel;
        for (;;) {
            std::vector<Unforced> batch;
            {
                std::lock_guard lock(c.mutex);
                if (c.unforced.empty()) {
                    c.forcing = false;
                    return;
                }
                // Pieces written while fdatasync runs gather in the emptied list for the next
                // round.
                batch.swap(c.unforced);
            }
            int error = 0;
            const OpenFile* synced = nullptr;
            for (const Unforced& piece : batch) {
                // Pieces of one file lie next to each other, so a batch of A, A, B takes two
                // syncs, and A's result answers for both its pieces.
                if (piece.file.get() != synced) {
                    synced = piece.file.get();
                    error = ::fdatasync(synced->fd) == 0 ? 0 : errno;
                }
                if (error != 0) {
                    c.fail(piece.session, error);
                    continue;
                }
                c.deliver([session = piece.session](PieceWriter& w) {
                    if (w.m_events.pieceDurable)
                        w.m_events.pieceDurable(session);
                });
            }
        }
    }

    void markUnforced(quint64 pieceSession)
    {
        bool startForcing = false;
        {
            std::lock_guard lock(mutex);
            // The entry shares the open file, so a close that follows leaves the descriptor usable
            // until the sync is done.
            unforced.push_back({pieceSession, file});
            startForcing = !std::exchange(forcing, true);
        }
        if (startForcing)
            diskPool().start([self = shared_from_this()] { force(self); });
    }
};

PieceWriter::PieceWriter(Events events)
    : m_events(std::move(events))
    , m_channel(std::make_shared<Channel>())
{
    m_channel->owner = this;
}

PieceWriter::~PieceWriter()
{
    // Queued like any job: pieces handed over earlier are still written before the file closes,
    // though their events no longer arrive.
    close();
    std::lock_guard lock(m_channel->mutex);
    m_channel->owner = nullptr;
}

void PieceWriter::queue(std::function<void(Channel&)> job)
{
    bool startDrain = false;
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->jobs.push_back(std::move(job));
        startDrain = !std::exchange(m_channel->draining, true);
    }
    if (startDrain)
        diskPool().start([channel = m_channel] { channel->drain(); });
}

quint64 PieceWriter::open(const QString& path)
{
    // Numbered on the caller's thread, so calls made right after open already carry the new
    // session. The outcome comes later, through opened or failed.
    const quint64 session = ++m_session;
    queue([session, name = QFile::encodeName(path)](Channel& c) {
        c.closeFile();
        {
            std::lock_guard lock(c.mutex);
            c.session = session;
            c.failed = false;
        }
        bool existed = false;
        // A target folder that is not there (yet, or any more) is made, as the browser would;
        // when it cannot be, opening the file says why.
        QDir().mkpath(QFileInfo(QFile::decodeName(name)).absolutePath());
        // O_EXCL makes creation fail if the name is taken, which shows without a separate check
        // whether the file existed.
        int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            existed = true;
            fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        }
        if (fd < 0) {
            c.fail(session, errno);
            return;
        }
        c.file = std::make_shared<OpenFile>(fd);
        c.path = name;
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            c.fail(session, errno);
            c.closeFile();
            return;
        }
        // Writing goes on at the end of an existing file: with 4096 bytes there, the next piece
        // lands at 4096 unless truncate runs first.
        c.offset = quint64(info.st_size);
        const quint64 length = c.offset;
        c.deliver([session, existed, length](PieceWriter& w) {
            if (w.m_events.opened)
                w.m_events.opened(session, existed, length);
        });
    });
    return session;
}

void PieceWriter::truncate()
{
    queue([session = m_session](Channel& c) {
        if (!c.file || c.hasFailed())
            return;
        if (::ftruncate(c.file->fd, 0) != 0) {
            c.fail(session, errno);
            return;
        }
        // Writes use this explicit offset, so without the reset the next piece would leave a hole
        // at the start.
        c.offset = 0;
    });
}

void PieceWriter::write(QByteArray piece)
{
    queue([session = m_session, piece = std::move(piece)](Channel& c) mutable {
        if (!c.file || c.hasFailed()) {
            // Even an unwritten piece must return its memory, or it would count against the shared
            // budget for good.
            PieceBuffers::giveBackFromAnyThread(std::move(piece));
            return;
        }
        const int error = writeAt(c.file->fd, piece, off_t(c.offset));
        // Has to precede the move below, which takes the piece away.
        c.offset += error == 0 ? quint64(piece.size()) : 0;
        PieceBuffers::giveBackFromAnyThread(std::move(piece));
        if (error != 0) {
            c.fail(session, error);
            return;
        }
        c.deliver([session](PieceWriter& w) {
            if (w.m_events.pieceStored)
                w.m_events.pieceStored(session);
        });
        // Comes after the stored event is posted, so a piece is reported stored before it is
        // reported durable.
        c.markUnforced(session);
    });
}

void PieceWriter::confirm(Inspection inspect)
{
    queue([session = m_session, inspect = std::move(inspect)](Channel& c) {
        if (!c.file || c.hasFailed())
            return;
        struct stat open {};
        struct stat named {};
        // Device and inode must match, so another file put under the same name fails the check as
        // surely as a deletion.
        if (::fstat(c.file->fd, &open) != 0 || open.st_nlink == 0 ||
            ::stat(c.path.constData(), &named) != 0 || named.st_dev != open.st_dev ||
            named.st_ino != open.st_ino) {
            c.fail(session, QStringLiteral("The file or its folder was removed during the "
                                           "download"));
            return;
        }
        // inspect runs here on the disk thread, after the writes queued before it; just its result
        // travels to the owner.
        c.deliver([session, contentType = inspect()](PieceWriter& w) {
            if (w.m_events.confirmed)
                w.m_events.confirmed(session, contentType);
        });
    });
}

void PieceWriter::close()
{
    queue([](Channel& c) { c.closeFile(); });
}
