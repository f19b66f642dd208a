#include "platform/SubmissionJournal.h"

#include "platform/JournalRecordReader.h"
#include "platform/JsonWriter.h"
#include "platform/WriteAll.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
std::atomic<SubmissionJournal::ForceCall> forceCall{nullptr};

int forceToDisk(int fd)
{
    const SubmissionJournal::ForceCall call = forceCall.load();
    return call ? call(fd) : ::fdatasync(fd);
}

const QRegularExpression& journalFileName()
{
    static const QRegularExpression name(QStringLiteral("\\Asubmissions-(\\d{20})\\.journal\\z"));
    return name;
}

// Twenty digits hold the largest quint64, so names sort in the order of their ids: id 42 gives
// submissions-00000000000000000042.journal.
QString journalFilePath(const QString& folder, quint64 firstId)
{
    return QStringLiteral("%1/submissions-%2.journal")
        .arg(folder, QStringLiteral("%1").arg(firstId, 20, 10, QChar(u'0')));
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool forceFolder(const QString& folder)
{
    const int folderFd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool forced = folderFd >= 0 && ::fsync(folderFd) == 0;
    if (folderFd >= 0)
        ::close(folderFd);
    return forced;
}

// A name beside path, free when asked: "<path>.<why>-YYYYMMDD-HHMMSS", with "-2", "-3" … after
// it when that is taken.
QString asidePath(const QString& path, const QString& why)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString first = QStringLiteral("%1.%2-%3").arg(path, why, stamp);
    QString candidate = first;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = QStringLiteral("%1-%2").arg(first, QString::number(n));
    return candidate;
}

// Renames from to to unless something is there (false with errno EEXIST then).
bool renameWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: looked at first, which only the user's own
    // programs could race.
    struct stat there {};
    if (::lstat(target.constData(), &there) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

// Moves path to a free name beside it (asidePath), or to preferred when that is given and
// still free; the name it now has, or absent (errno says why).
std::optional<QString> moveAside(const QString& path, const QString& why,
                                 const QString& preferred = {})
{
    QString target = preferred.isEmpty() ? asidePath(path, why) : preferred;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (renameWithoutReplacing(path, target))
            return target;
        if (errno != EEXIST)
            return std::nullopt;
        target = asidePath(path, why);
    }
    return std::nullopt;
}
} // namespace

struct SubmissionJournal::Shared {
    struct Task {
        enum class Kind { Append, Refuse, Rotate, Discard } kind;
        quint64 id = 0; // the record's, or the folded-through id of a discard
        QByteArray frame;
        DurableHandler onDurable;
        QString refusal; // why a record is refused
    };
    struct Outcome {
        DurableHandler onDurable;
        bool durable;
        QString error;
    };
    struct ClosedFile {
        QString path;
        quint64 lastId;
        QString keptAs; // a damaged file is moved there instead of being deleted
    };

    explicit Shared(QString journalFolder)
        : folder(std::move(journalFolder))
    {}

    // Callable from any thread, which the function returned by discardWhenWritten relies on.
    void enqueue(Task task)
    {
        {
            std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }

    void run();
    void process(std::deque<Task>& batch);
    bool openFile(quint64 firstId, QString* error);
    void closeFile();
    void forcePending();
    void discard(quint64 foldedThrough);

    const QString folder;
    SubmissionJournal* owner = nullptr;

    // Guards tasks, stopping, outcomes and deliveryPosted. owner and closedFiles are filled in
    // before the thread starts and need no lock.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool stopping = false;
    std::vector<Outcome> outcomes;
    // True from posting a delivery until deliverOutcomes takes the outcomes, so that several
    // batches share one event.
    bool deliveryPosted = false;

    // The writer thread's own.
    int fd = -1;
    QString openPath;
    quint64 openFirstId = 0;
    quint64 openLastId = 0; // 0: no record on disk in the open file yet
    off_t goodSize = 0;     // the open file's length up to its last forced record
    std::map<quint64, ClosedFile> closedFiles; // by first id
    QByteArray unforced;                       // frames written by the next forcePending
    std::vector<Task> unforcedTasks;
    std::vector<Outcome> finished; // of this batch
    std::thread thread;
};

void SubmissionJournal::Shared::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        // Stopping alone does not end the loop: queued tasks are processed first, so records
        // handed over just before destruction still get an outcome.
        wake.wait(lock, [this] { return !tasks.empty() || stopping; });
        if (tasks.empty())
            break;
        // Everything that arrived while the last batch was being forced goes into this one.
        std::deque<Task> batch = std::exchange(tasks, {});
        // The disk work runs without the mutex, so append() does not wait for a sync.
        lock.unlock();
        process(batch);
        lock.lock();
        if (finished.empty())
            continue;
        for (auto& outcome : finished)
            outcomes.push_back(std::move(outcome));
        finished.clear();
        if (!deliveryPosted) {
            deliveryPosted = true;
            QMetaObject::invokeMethod(
                owner, [journal = owner] { journal->deliverOutcomes(); }, Qt::QueuedConnection);
        }
    }
    lock.unlock();
    closeFile();
}

void SubmissionJournal::Shared::process(std::deque<Task>& batch)
{
    for (Task& task : batch) {
        switch (task.kind) {
        case Task::Kind::Append: {
            QString error;
            if (fd < 0 && !openFile(task.id, &error)) {
                finished.push_back({std::move(task.onDurable), false, error});
                break;
            }
            unforced += task.frame;
            unforcedTasks.push_back(std::move(task));
            break;
        }
        case Task::Kind::Rotate:
            forcePending();
            closeFile();
            break;
        case Task::Kind::Refuse:
            // Answered after the records handed over before it, as every record is.
            forcePending();
            finished.push_back({std::move(task.onDurable), false, std::move(task.refusal)});
            break;
        case Task::Kind::Discard:
            forcePending();
            discard(task.id);
            break;
        }
    }
    forcePending();
}

bool SubmissionJournal::Shared::openFile(quint64 firstId, QString* error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("Cannot create the folder %1").arg(folder);
        return false;
    }
    const QString path = journalFilePath(folder, firstId);
    const QByteArray encodedPath = QFile::encodeName(path);
    const auto create = [&encodedPath] {
        return ::open(encodedPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC,
                      0600);
    };
    fd = create();
    struct stat blocker {};
    if (fd < 0 && errno == EEXIST && ::lstat(encodedPath.constData(), &blocker) == 0 &&
        !S_ISREG(blocker.st_mode)) {
        // A folder, a link or the like in the file's place holds no record (the journal
        // reads only regular files): it is kept beside, and the file made.
        if (!moveAside(path, QStringLiteral("blocked"))) {
            *error = QStringLiteral("Cannot move %1 out of the way of the submission journal: %2")
                         .arg(path, systemError());
            return false;
        }
        fd = create();
    }
    if (fd < 0) {
        *error = QStringLiteral("Cannot create %1: %2").arg(path, systemError());
        return false;
    }
    // The new name must survive a crash as well as the records in the file.
    if (!forceFolder(folder)) {
        *error =
            QStringLiteral("Cannot force the folder %1 to disk: %2").arg(folder, systemError());
        ::close(fd);
        fd = -1;
        ::unlink(encodedPath.constData());
        return false;
    }
    openPath = path;
    openFirstId = firstId;
    openLastId = 0;
    goodSize = 0;
    return true;
}

void SubmissionJournal::Shared::closeFile()
{
    if (fd < 0)
        return;
    ::close(fd);
    fd = -1;
    if (openLastId == 0)
        ::unlink(QFile::encodeName(openPath).constData()); // it holds no record
    else
        closedFiles[openFirstId] = {openPath, openLastId, {}};
}

void SubmissionJournal::Shared::forcePending()
{
    if (unforcedTasks.empty())
        return;
    const bool written = writeAll(fd, unforced);
    QString error;
    if (!written)
        error = QStringLiteral("Cannot write %1: %2").arg(openPath, systemError());
    else if (forceToDisk(fd) != 0)
        error = QStringLiteral("Cannot force %1 to disk: %2").arg(openPath, systemError());

    const bool durable = error.isEmpty();
    if (durable) {
        goodSize += off_t(unforced.size());
        openLastId = unforcedTasks.back().id;
    } else {
        // The failed records must not come back at the next start, and a later record must
        // not follow a torn one: cut them off and go on in a new file.
        if (::ftruncate(fd, goodSize) == 0)
            forceToDisk(fd);
        closeFile();
    }
    for (Task& task : unforcedTasks)
        finished.push_back({std::move(task.onDurable), durable, error});
    unforcedTasks.clear();
    unforced.clear();
}

void SubmissionJournal::Shared::discard(quint64 foldedThrough)
{
    for (auto it = closedFiles.begin(); it != closedFiles.end();) {
        if (it->second.lastId > foldedThrough) {
            ++it;
            continue;
        }
        // A file that could not be deleted or moved holds only folded records: the next start
        // deletes it or moves it.
        if (it->second.keptAs.isEmpty())
            ::unlink(QFile::encodeName(it->second.path).constData());
        else if (moveAside(it->second.path, QStringLiteral("damaged"), it->second.keptAs))
            forceFolder(folder);
        it = closedFiles.erase(it);
    }
}

SubmissionJournal::SubmissionJournal(QString folder, quint64 foldedThrough,
                                     qsizetype largestSubmissionBytes, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_largestValues(JournalRecordReader::largestValuesFor(largestSubmissionBytes))
    , m_lastId(foldedThrough)
    , m_shared(std::make_shared<Shared>(m_folder))
{
    m_shared->owner = this;
    QDir dir(m_folder);
    QStringList names = dir.entryList({QStringLiteral("submissions-*.journal")}, QDir::Files);
    names.sort(); // the ids in the names have 20 digits: by name is by first id
    for (const QString& name : names) {
        const auto match = journalFileName().match(name);
        if (match.hasMatch())
            readFile(dir.filePath(name), match.captured(1).toULongLong(), foldedThrough);
    }
    m_shared->thread = std::thread([shared = m_shared.get()] { shared->run(); });
}

void SubmissionJournal::setForceCall(ForceCall call)
{
    forceCall.store(call);
}

void SubmissionJournal::readFile(const QString& path, quint64 firstId, quint64 foldedThrough)
{
    m_lastId = std::max(m_lastId, firstId);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_problems.append(QStringLiteral("The submission journal %1 could not be read (%2); "
                                         "it is kept as it is.")
                              .arg(path, systemError()));
        return;
    }
    JournalRecordReader reader(m_largestValues, firstId, foldedThrough);
    const std::optional<QString> readError = reader.readFile(fd);
    ::close(fd);
    if (readError) {
        // What was read counts; the file stays for the next start to try again.
        m_problems.append(QStringLiteral("The submission journal %1 could not be read to its "
                                         "end (%2); it is kept as it is.")
                              .arg(path, *readError));
    } else if (reader.tailBytes() > 0) {
        m_problems.append(QStringLiteral("The submission journal %1 ends in %2 bytes that are "
                                         "not a whole record (a submission cut short before "
                                         "it was confirmed); they are ignored.")
                              .arg(path, QString::number(reader.tailBytes())));
    }
    const qsizetype wholeRecords = reader.records().size();
    quint64 lastIdInFile = 0;
    for (Record& record : reader.takeRecords()) {
        lastIdInFile = record.id;
        if (record.id > foldedThrough)
            m_unfolded.append(std::move(record));
    }
    m_lastId = std::max(m_lastId, lastIdInFile);
    if (readError)
        return; // neither deleted nor moved: what could not be read may hold later records
    const bool unfolded = lastIdInFile > foldedThrough;

    if (reader.damagedBytes() > 0 || reader.droppedRecords() > 0) {
        // Its whole records stay where the next start finds them until the saved list holds
        // them; then the file goes aside, for whoever wants to look at what was lost.
        const std::optional<QString> keptAs =
            unfolded ? std::optional(asidePath(path, QStringLiteral("damaged")))
                     : moveAside(path, QStringLiteral("damaged"));
        if (!keptAs) {
            m_problems.append(QStringLiteral("The damaged submission journal %1 could not be "
                                             "moved aside (%2); it is kept as it is.")
                                  .arg(path, systemError()));
        }
        const QString kept = keptAs.value_or(path);
        m_problems.append(
            QStringLiteral("The submission journal %1 is damaged: %2 bytes are no "
                           "whole record, and %3 submissions not yet in the saved "
                           "list are lost with them. Its %4 whole records count, "
                           "and the file is kept as %5%6.")
                .arg(path, QString::number(reader.damagedBytes()),
                     QString::number(reader.droppedRecords()), QString::number(wholeRecords), kept,
                     unfolded ? QStringLiteral(" once the saved list holds them") : QString()));
        m_damagedFiles.append({path, kept, reader.droppedRecords()});
        if (unfolded)
            m_shared->closedFiles[firstId] = {path, lastIdInFile, kept};
        return;
    }
    if (unfolded) {
        m_shared->closedFiles[firstId] = {path, lastIdInFile, {}};
    } else if (!QFile::remove(path)) {
        m_problems.append(QStringLiteral("The submission journal %1 holds only saved "
                                         "submissions but could not be deleted.")
                              .arg(path));
    }
}

SubmissionJournal::~SubmissionJournal()
{
    {
        // Set under the mutex so that the writer cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->wake.notify_one();
    m_shared->thread.join();
    // A delivery still posted would be dropped with this object, so the remaining handlers run
    // here.
    deliverOutcomes();
}

quint64 SubmissionJournal::append(const QVariantMap& values, DurableHandler onDurable)
{
    if (m_lastId == std::numeric_limits<quint64>::max()) {
        refuse(std::move(onDurable),
               QStringLiteral("The submission journal has no id left after %1.")
                   .arg(QString::number(m_lastId)));
        return 0;
    }
    const QByteArray text = jsonText(values, JsonLayout::Compact);
    // The next start would take a larger record for damage.
    if (text.size() > m_largestValues) {
        refuse(std::move(onDurable),
               QStringLiteral("The submission takes %1 bytes, more than the %2 a record of the "
                              "submission journal may hold.")
                   .arg(QString::number(text.size()), QString::number(m_largestValues)));
        return 0;
    }
    const quint64 id = ++m_lastId;
    m_shared->enqueue({Shared::Task::Kind::Append,
                       id,
                       JournalRecordReader::frame(id, text),
                       std::move(onDurable),
                       {}});
    m_currentFileHasRecords = true;
    return id;
}

void SubmissionJournal::refuse(DurableHandler onDurable, const QString& why)
{
    m_shared->enqueue({Shared::Task::Kind::Refuse, 0, {}, std::move(onDurable), why});
}

quint64 SubmissionJournal::beginFold()
{
    if (m_currentFileHasRecords) {
        m_shared->enqueue({Shared::Task::Kind::Rotate, 0, {}, {}, {}});
        m_currentFileHasRecords = false;
    }
    return m_lastId;
}

std::function<void(bool saved)> SubmissionJournal::discardWhenWritten(quint64 foldedThrough) const
{
    return [weak = std::weak_ptr<Shared>(m_shared), foldedThrough](bool saved) {
        if (!saved)
            return;
        if (const auto shared = weak.lock())
            shared->enqueue({Shared::Task::Kind::Discard, foldedThrough, {}, {}, {}});
    };
}

void SubmissionJournal::deliverOutcomes()
{
    std::vector<Shared::Outcome> outcomes;
    {
        std::lock_guard lock(m_shared->mutex);
        // Taken out under the mutex but run without it, so a handler may call append(), which
        // locks it again.
        outcomes = std::exchange(m_shared->outcomes, {});
        m_shared->deliveryPosted = false;
    }
    for (const auto& outcome : outcomes) {
        if (outcome.onDurable)
            outcome.onDurable(outcome.durable, outcome.error);
    }
}
