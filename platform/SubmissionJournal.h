#pragma once

#include "platform/JournalRecordReader.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

// An append-only journal of submissions beside the settings file, so that a submission can be
// made durable at a cost that does not grow with the saved list: append() forces one small
// record to disk instead of the whole list. The normal save of the list folds the records in,
// and the journal then drops them. File format and protocol: docs/settings.md.
//
// Every record gets an id, growing by one per record; the id of a confirmed record is never
// given again, and no id is given after the largest. The saved list carries the id of the
// newest record folded into it ("folded through"); at start-up the journal replays the records
// after that id and deletes the files that hold only older ones. A damaged file costs only its
// damaged records: its whole records are replayed, and it is kept beside the journal under
// another name (damagedFiles()) instead of being deleted. The protocol, all on the owner's
// thread except where noted:
//
//   start-up   SubmissionJournal journal(folder, <folded-through id stored with the list>,
//                                        <largest submission in bytes>);
//              apply journal.unfoldedRecords() to the list, in order
//   submission apply the record to the list, then journal.append(record, onDurable);
//              onDurable tells whether it is on disk (answer the sender only then)
//   save       const quint64 folded = journal.beginFold();   // right before the snapshot
//              store folded with the list, save, and once the save is on disk call
//              journal.discardWhenWritten(folded)(true)   (or hand that function to
//              SettingsStore::flushInBackground, which calls it)
//
// Whenever the process dies, every record whose onDurable said true is either in the saved
// list (its id is at most the stored folded-through id) or in a file that the next start
// replays.
//
// Threading: the object lives on one thread (the owner's) and all its functions except the one
// returned by discardWhenWritten are called there. Records are written and forced on a thread
// of the journal's own; records that arrive while it forces one batch go into the next (group
// commit). onDurable runs on the owner's thread, from its event loop; the destructor waits for
// the writer and runs the onDurable of every record handed over, so none is left unanswered.
class SubmissionJournal : public QObject {
    Q_OBJECT

public:
    using Record = JournalRecordReader::Record;
    struct DamagedFile {
        QString path;
        QString keptAs;         // where the file is kept once its whole records are saved
        quint64 droppedRecords; // records lost, of those the saved list does not hold
    };
    using DurableHandler = std::function<void(bool durable, const QString& error)>;
    // What forces a file's data to disk: fdatasync.
    using ForceCall = int (*)(int fd);

    // Reads the journal files in folder (normally the settings file's folder), a bounded piece
    // at a time and skipping holes: deletes those that hold only records up to foldedThrough,
    // and keeps the later records for unfoldedRecords(). largestSubmissionBytes is the most
    // text one submission may hold (HandOffProtocol::largestSubmissionBytes()): it bounds a
    // record, in reading and in append(). Files and records that cannot be read are described
    // in problems(), damaged files in damagedFiles().
    SubmissionJournal(QString folder, quint64 foldedThrough, qsizetype largestSubmissionBytes,
                      QObject* parent = nullptr);
    ~SubmissionJournal() override;

    // For tests: forces with call instead of fdatasync from now on, in every journal (nullptr:
    // fdatasync again).
    static void setForceCall(ForceCall call);

    QString folder() const { return m_folder; }

    // The records found at start-up after foldedThrough, oldest first. They stay in their
    // files until a save folds them in (beginFold covers them).
    const QList<Record>& unfoldedRecords() const { return m_unfolded; }
    // What could not be read at start-up, for the system log: a record cut short by a crash
    // (it was never confirmed), a damaged file, a file that could not be opened or deleted.
    // They name files and count records and bytes; they hold nothing of a record's values.
    const QStringList& problems() const { return m_problems; }
    // The files found damaged at start-up (records that do not check before the last one that
    // does), for the user: each is moved aside, never deleted, once the saved list holds its
    // whole records (at once when it holds them already).
    const QList<DamagedFile>& damagedFiles() const { return m_damagedFiles; }

    // Hands one record over to be written and forced to disk; returns its id (0 when refused
    // at once). values hold text, integers and booleans, and come back from unfoldedRecords()
    // with integers as qint64 (negative) or quint64. onDurable(true, {}) once the record is on
    // disk, or onDurable(false, why) when it could not be written, is larger than the largest
    // record or finds no id left: the record is then not replayed.
    quint64 append(const QVariantMap& values, DurableHandler onDurable);

    // Call right before taking the snapshot of a save: returns the id of the newest record
    // handed over (or known from start-up), which the save stores with the list. Records
    // appended from now on go into a new file, so that the older files can go once the save is
    // on disk.
    quint64 beginFold();

    // The step after a save that stored foldedThrough: call the function with true once that
    // save is on disk (false does nothing). It may be called from any thread, also after the
    // journal is gone (then the files wait for the next start).
    std::function<void(bool saved)> discardWhenWritten(quint64 foldedThrough) const;

private:
    struct Shared;
    void readFile(const QString& path, quint64 firstId, quint64 foldedThrough);
    void refuse(DurableHandler onDurable, const QString& why);
    void deliverOutcomes();

    QString m_folder;
    qsizetype m_largestValues;
    QList<Record> m_unfolded;
    QStringList m_problems;
    QList<DamagedFile> m_damagedFiles;
    quint64 m_lastId = 0;                 // the newest id handed out or known from the files
    bool m_currentFileHasRecords = false; // since the last beginFold
    std::shared_ptr<Shared> m_shared;
};
