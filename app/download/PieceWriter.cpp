#include "app/download/PieceWriter.h"

#include <QFile>
#include <QThreadPool>

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {
// A few threads serve every item; one item's operations never run on two of them at once.
QThreadPool& diskPool() {
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(4);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

QString systemError(int error) {
    return QString::fromStdString(std::error_code(error, std::generic_category()).message());
}

// Writes all of data at offset; 0 or the errno of the failure.
int writeAt(int fd, const QByteArray& data, off_t offset) {
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::pwrite(fd, next, size_t(left), offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC;
        next += written;
        left -= written;
        offset += written;
    }
    return 0;
}
} // namespace

struct PieceWriter::Channel {
    std::mutex mutex;
    std::deque<std::function<void(Channel&)>> jobs; // guarded by mutex
    bool draining = false;                          // guarded by mutex
    PieceWriter* owner = nullptr;                   // guarded by mutex; null once it is gone

    // Used only by the job that runs.
    int fd = -1;
    quint64 offset = 0;
    bool failed = false;

    // Runs event on the owner's thread, unless the owner is gone by then.
    void deliver(std::function<void(PieceWriter&)> event) {
        std::lock_guard lock(mutex);
        if (owner) {
            PieceWriter* target = owner;
            QMetaObject::invokeMethod(
                target, [target, event = std::move(event)] { event(*target); },
                Qt::QueuedConnection);
        }
    }

    void fail(quint64 session, int error) {
        failed = true;
        const QString reason = systemError(error);
        deliver([session, reason](PieceWriter& w) {
            if (w.m_events.failed)
                w.m_events.failed(session, reason);
        });
    }

    void closeFile() {
        if (fd < 0)
            return;
        ::close(fd);
        fd = -1;
        deliver([](PieceWriter& w) { emit w.closed(); });
    }

    void drain() {
        for (;;) {
            std::function<void(Channel&)> job;
            {
                std::lock_guard lock(mutex);
                if (jobs.empty()) {
                    draining = false;
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job(*this);
        }
    }
};

PieceWriter::PieceWriter(Events events)
    : m_events(std::move(events))
    , m_channel(std::make_shared<Channel>()) {
    m_channel->owner = this;
}

PieceWriter::~PieceWriter() {
    close();
    std::lock_guard lock(m_channel->mutex);
    m_channel->owner = nullptr;
}

void PieceWriter::queue(std::function<void(Channel&)> job) {
    bool startDrain = false;
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->jobs.push_back(std::move(job));
        startDrain = !std::exchange(m_channel->draining, true);
    }
    if (startDrain)
        diskPool().start([channel = m_channel] { channel->drain(); });
}

quint64 PieceWriter::open(const QString& path) {
    const quint64 session = ++m_session;
    queue([session, name = QFile::encodeName(path)](Channel& c) {
        c.closeFile();
        c.failed = false;
        bool existed = false;
        c.fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (c.fd < 0 && errno == EEXIST) {
            existed = true;
            c.fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        }
        struct stat info {};
        if (c.fd < 0 || ::fstat(c.fd, &info) != 0) {
            c.fail(session, errno);
            c.closeFile();
            return;
        }
        c.offset = quint64(info.st_size);
        const quint64 length = c.offset;
        c.deliver([session, existed, length](PieceWriter& w) {
            if (w.m_events.opened)
                w.m_events.opened(session, existed, length);
        });
    });
    return session;
}

void PieceWriter::truncate() {
    queue([session = m_session](Channel& c) {
        if (c.failed || c.fd < 0)
            return;
        if (::ftruncate(c.fd, 0) != 0) {
            c.fail(session, errno);
            return;
        }
        c.offset = 0;
    });
}

void PieceWriter::write(QByteArray piece) {
    queue([session = m_session, piece = std::move(piece)](Channel& c) mutable {
        if (c.failed || c.fd < 0)
            return;
        if (const int error = writeAt(c.fd, piece, off_t(c.offset))) {
            c.fail(session, error);
            return;
        }
        if (::fdatasync(c.fd) != 0) {
            c.fail(session, errno);
            return;
        }
        c.offset += quint64(piece.size());
        c.deliver([session, buffer = std::move(piece)](PieceWriter& w) {
            w.recycle(buffer);
            if (w.m_events.pieceWritten)
                w.m_events.pieceWritten(session);
        });
    });
}

void PieceWriter::close() {
    queue([](Channel& c) { c.closeFile(); });
}

QByteArray PieceWriter::takeBuffer() {
    if (!m_spare.isEmpty())
        return m_spare.takeLast();
    QByteArray buffer;
    // Room for a piece and the chunk that completes it, so that filling never reallocates.
    buffer.reserve(pieceSize + 256 * 1024);
    return buffer;
}

void PieceWriter::recycle(QByteArray buffer) {
    // Two spares cover the pieces that can be in flight at once.
    if (m_spare.size() >= 2 || buffer.isDetached() == false)
        return;
    buffer.resize(0);
    m_spare.append(std::move(buffer));
}
