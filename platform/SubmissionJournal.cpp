/*
 * Keeps submission records durable by appending framed, checksummed JSON to journal files. The
 * constructor reads what earlier runs left, keeps the records newer than the saved list, and only
 * then starts a writer thread. The owner's thread queues append, rotate and discard tasks under a
 * mutex. The writer takes the whole queue as one batch, syncs its records together between
 * rotations and discards, and posts the results back to the owner's thread. Record ids grow from
 * file to file, and both replay and deletion rest on that order.
 */
#include "platform/SubmissionJournal.h"

#include "platform/JsonVariant.h"
#include "platform/JsonWriter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// One record on disk: a 20-byte header, then the values as compact JSON.
//   0  magic "VKJ1"
//   4  payload length in bytes, unsigned 32-bit little-endian
//   8  record id, unsigned 64-bit little-endian
//  16  CRC-32 (IEEE 802.3) of bytes 4 to 15 and the payload, unsigned 32-bit little-endian
constexpr char recordMagic[4] = {'V', 'K', 'J', '1'};
constexpr qsizetype headerSize = 20;

// Computed at compile time: entry n is the remainder after eight right shifts of n. For n = 128,
// seven shifts bring it down to 1, and the eighth turns it into 0xEDB88320.
constexpr std::array<quint32, 256> crcTable = [] {
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// The inversion on entry undoes the one on exit, so passing an earlier result as crc continues it
// as if both ranges were one. frameOf and readRecords use this to cover header fields and payload
// without joining them.
quint32 crc32(const char* data, qsizetype size, quint32 crc = 0)
{
    crc = ~crc;
    for (qsizetype i = 0; i < size; ++i)
        crc = crcTable[(crc ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Shifting instead of copying memory makes the bytes independent of the host's byte order: 300 in
// 4 bytes becomes 2C 01 00 00.
void putLittleEndian(char* out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

quint64 getLittleEndian(const char* in, int bytes)
{
    quint64 value = 0;
    // Without the unsigned cast, a byte of 0x80 or more could be sign-extended and overwrite the
    // higher bytes of the result.
    for (int i = 0; i < bytes; ++i)
        value |= quint64(static_cast<unsigned char>(in[i])) << (8 * i);
    return value;
}

QByteArray frameOf(quint64 id, const QByteArray& payload)
{
    QByteArray frame(headerSize, Qt::Uninitialized);
    std::memcpy(frame.data(), recordMagic, sizeof recordMagic);
    putLittleEndian(frame.data() + 4, quint64(payload.size()), 4);
    putLittleEndian(frame.data() + 8, id, 8);
    // The checksum reads length and id back from the frame, so both must be in place first. The
    // inner call covers those 12 bytes, the outer one goes on over the payload.
    const quint32 crc =
        crc32(payload.constData(), payload.size(), crc32(frame.constData() + 4, 12));
    putLittleEndian(frame.data() + 16, crc, 4);
    frame += payload;
    return frame;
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

struct FileContents {
    QList<SubmissionJournal::Record> records;
    qsizetype unreadableBytes = 0; // at the end, from the first record that is not whole
};

// Reads records until the end or the first one that is not whole: a crash can only cut the
// last record of a file short, since no file is written again after a start.
FileContents readRecords(const QByteArray& bytes)
{
    FileContents contents;
    qsizetype at = 0;
    quint64 previousId = 0;
    while (bytes.size() - at >= headerSize) {
        const char* header = bytes.constData() + at;
        if (std::memcmp(header, recordMagic, sizeof recordMagic) != 0)
            break;
        const auto length = qsizetype(getLittleEndian(header + 4, 4));
        const quint64 id = getLittleEndian(header + 8, 8);
        // The length is checked before the payload is touched: in a file of 100 bytes, a record at
        // 60 may claim at most 20. Ids must strictly grow, and as previousId starts at 0, an id of
        // 0 ends the reading too.
        if (length > bytes.size() - at - headerSize || id <= previousId)
            break;
        const char* payload = header + headerSize;
        if (crc32(payload, length, crc32(header + 4, 12)) !=
            quint32(getLittleEndian(header + 16, 4)))
            break;
        const auto values = variantFromJsonText(QByteArray(payload, length));
        if (!values || values->typeId() != QMetaType::QVariantMap)
            break;
        contents.records.append({id, values->toMap()});
        previousId = id;
        at += headerSize + length;
    }
    // Zero when the file ends exactly after a record. Records of 50 and 60 bytes in a file of 117
    // leave 7.
    contents.unreadableBytes = bytes.size() - at;
    return contents;
}
} // namespace

// The state that the owner's thread and the writer share. The functions from discardWhenWritten
// hold it weakly, so they can outlive the journal.
struct SubmissionJournal::Shared {
    struct Task {
        enum class Kind { Append, Rotate, Discard } kind;
        quint64 id = 0; // the record's, or the folded-through id of a discard
        QByteArray frame;
        DurableHandler onDurable;
    };
    // The writer only moves the handler in here; deliverOutcomes calls it on the owner's thread.
    struct Outcome {
        DurableHandler onDurable;
        bool durable;
        QString error;
    };
    struct ClosedFile {
        QString path;
        quint64 lastId;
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

// Frames are gathered and forced only at a rotation, a discard or the end. Append 5, append 6,
// rotate, append 7 forces 5 and 6 together into one file, then 7 into a new one.
void SubmissionJournal::Shared::process(std::deque<Task>& batch)
{
    for (Task& task : batch) {
        switch (task.kind) {
        case Task::Kind::Append: {
            QString error;
            // A file is created only when a record needs it and is named after that record. If
            // this fails, only this record is reported as failed, and the next append tries again.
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
    // O_EXCL makes an existing name an error instead of mixing new records into an old file. Mode
    // 0600 keeps other users from reading it.
    fd = ::open(QFile::encodeName(path).constData(),
                O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("Cannot create %1: %2").arg(path, systemError());
        return false;
    }
    // The new name must survive a crash as well as the records in the file.
    const int folderFd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool named = folderFd >= 0 && ::fsync(folderFd) == 0;
    if (folderFd >= 0)
        ::close(folderFd);
    // Until the folder entry is on disk, a synced record could still be lost with its name. The
    // file is therefore removed and fd reset, since a negative fd means that no file is open.
    if (!named) {
        *error =
            QStringLiteral("Cannot force the folder %1 to disk: %2").arg(folder, systemError());
        ::close(fd);
        fd = -1;
        ::unlink(QFile::encodeName(path).constData());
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
    // Files with records are remembered for a later discard.
    if (openLastId == 0)
        ::unlink(QFile::encodeName(openPath).constData()); // it holds no record
    else
        closedFiles[openFirstId] = {openPath, openLastId};
}

// One fdatasync covers all gathered frames, so they succeed or fail together and their handlers
// get the same result.
void SubmissionJournal::Shared::forcePending()
{
    if (unforcedTasks.empty())
        return;
    const char* p = unforced.constData();
    qsizetype left = unforced.size();
    bool written = true;
    while (left > 0) {
        // write may take only part of the data or be interrupted by a signal; the loop goes on
        // from where it stopped.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            written = false;
            break;
        }
        p += n;
        left -= n;
    }
    QString error;
    if (!written)
        error = QStringLiteral("Cannot write %1: %2").arg(openPath, systemError());
    else if (::fdatasync(fd) != 0)
        error = QStringLiteral("Cannot force %1 to disk: %2").arg(openPath, systemError());

    const bool durable = error.isEmpty();
    if (durable) {
        // Moves on only after a successful sync. If it stands at 200 and the next batch fails
        // after 50 bytes, the file is cut back to 200.
        goodSize += off_t(unforced.size());
        openLastId = unforcedTasks.back().id;
    } else {
        // The failed records must not come back at the next start, and a later record must
        // not follow a torn one: cut them off and go on in a new file.
        if (::ftruncate(fd, goodSize) == 0)
            ::fdatasync(fd);
        closeFile();
    }
    for (Task& task : unforcedTasks)
        finished.push_back({std::move(task.onDurable), durable, error});
    unforcedTasks.clear();
    unforced.clear();
}

// A file goes only when its last record is folded. With foldedThrough 8, a file ending at 6 is
// deleted, while one holding 7 to 9 stays whole. The open file is not in this map.
void SubmissionJournal::Shared::discard(quint64 foldedThrough)
{
    for (auto it = closedFiles.begin(); it != closedFiles.end();) {
        if (it->second.lastId > foldedThrough) {
            ++it;
            continue;
        }
        // A file that could not be deleted holds only folded records: the next start
        // deletes it.
        ::unlink(QFile::encodeName(it->second.path).constData());
        it = closedFiles.erase(it);
    }
}

SubmissionJournal::SubmissionJournal(QString folder, quint64 foldedThrough, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_lastId(foldedThrough)
    , m_shared(std::make_shared<Shared>(m_folder))
{
    m_shared->owner = this;
    QDir dir(m_folder);
    QStringList names = dir.entryList({QStringLiteral("submissions-*.journal")}, QDir::Files);
    names.sort(); // the ids in the names have 20 digits: by name is by first id
    for (const QString& name : names) {
        const auto match = journalFileName().match(name);
        if (!match.hasMatch())
            continue;
        const QString path = dir.filePath(name);
        const quint64 firstId = match.captured(1).toULongLong();
        // The id in the name counts even if the file cannot be read, so new ids, and the file
        // names made from them, do not collide with it.
        m_lastId = std::max(m_lastId, firstId);

        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_problems.append(QStringLiteral("The submission journal %1 could not be read (%2); "
                                             "it is kept as it is.")
                                  .arg(path, file.errorString()));
            continue;
        }
        const FileContents contents = readRecords(file.readAll());
        file.close();
        if (contents.unreadableBytes > 0) {
            m_problems.append(QStringLiteral("The submission journal %1 ends in %2 bytes that are "
                                             "not a whole record (a submission cut short before "
                                             "it was confirmed); they are ignored.")
                                  .arg(path, QString::number(contents.unreadableBytes)));
        }
        quint64 lastIdInFile = 0;
        for (const Record& record : contents.records) {
            lastIdInFile = record.id;
            if (record.id > foldedThrough)
                m_unfolded.append(record);
        }
        m_lastId = std::max(m_lastId, lastIdInFile);
        // A file with ids 5 to 9 and foldedThrough 7 stays for a later discard, and its records 8
        // and 9 are replayed.
        if (lastIdInFile > foldedThrough) {
            m_shared->closedFiles[firstId] = {path, lastIdInFile};
        } else if (!QFile::remove(path)) {
            m_problems.append(QStringLiteral("The submission journal %1 holds only saved "
                                             "submissions but could not be deleted.")
                                  .arg(path));
        }
    }
    // Started last, because the writer uses closedFiles without a lock. The raw pointer stays
    // valid since the destructor joins the thread.
    m_shared->thread = std::thread([shared = m_shared.get()] { shared->run(); });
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
    // The id is used up even if the write fails later.
    const quint64 id = ++m_lastId;
    m_shared->enqueue({Shared::Task::Kind::Append, id,
                       frameOf(id, jsonText(values, JsonLayout::Compact)), std::move(onDurable)});
    m_currentFileHasRecords = true;
    return id;
}

// The rotation is queued behind the records already handed over. After appends 5 and 6 this
// returns 6, and 7 starts a new file. Without appends since the last call, no rotation is needed.
quint64 SubmissionJournal::beginFold()
{
    if (m_currentFileHasRecords) {
        m_shared->enqueue({Shared::Task::Kind::Rotate, 0, {}, {}});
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
            shared->enqueue({Shared::Task::Kind::Discard, foldedThrough, {}, {}});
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
