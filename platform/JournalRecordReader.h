#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The records of one submission journal file (docs/settings.md): how a record is framed on disk
// (frame()) and how a file's bytes are read back, whatever damage they carry. Pure: bytes in,
// records and counts out, no file system, so that it can be driven with any bytes.
//
// Reading never trusts a header: after a record that does not check (a flipped byte, a bad
// checksum, a length beyond the largest record, an id that does not grow, values that are not a
// JSON object, bytes that are no record at all) it looks for the next "VKJ1" one byte further
// on and goes on from the next record that checks, so every whole record is kept. Memory stays
// bounded by the largest record, whatever the input's size.
//
//   JournalRecordReader reader(JournalRecordReader::largestValuesFor(bytes), firstId);
//   reader.feed(chunk); ... reader.skipHole(length); ... reader.finish();
//   reader.records(), reader.droppedRecords(), reader.damagedBytes(), reader.tailBytes()
//
// feed() may be given the bytes in pieces of any size; the outcome is the same as for one piece.
class JournalRecordReader {
public:
    struct Record {
        quint64 id = 0;
        QVariantMap values;
    };

    static constexpr qsizetype headerSize = 20;

    // The largest values (compact JSON) that a submission of at most submissionBytes bytes of
    // text can make: every byte may take six in JSON ("\u001f"), and the members' names and
    // numbers add a few bytes.
    static qsizetype largestValuesFor(qsizetype submissionBytes);

    // The bytes of one record with the given id and values (compact JSON).
    static QByteArray frame(quint64 id, const QByteArray& values);

    // largestValues: a header that claims more is no record. firstId: the id the file's name
    // gives its first record, from which records lost at the start are counted (0: unknown).
    // keptThrough: records up to this id are kept elsewhere (the saved list holds them), so
    // losing one of them loses nothing and is not counted.
    explicit JournalRecordReader(qsizetype largestValues, quint64 firstId = 0,
                                 quint64 keptThrough = 0);

    // The file's next bytes.
    void feed(QByteArrayView bytes);
    // A hole of the file (never written, reads as zeros) of that many bytes, skipped without
    // reading it.
    void skipHole(qint64 bytes);
    // The end of the file.
    void finish();

    // Reads the rest of an open file from its start to its end, skipping its holes where the
    // file system tells them (SEEK_DATA, SEEK_HOLE), a bounded piece at a time, and finishes.
    // An error (the reason, in English) when a read failed; what was read before counts.
    std::optional<QString> readFile(int fd);

    // The records that check, in file order, ids growing.
    const QList<Record>& records() const { return m_records; }
    QList<Record> takeRecords() { return std::exchange(m_records, {}); }
    // Records after keptThrough lost to damage before the last record that checks: counted
    // from the ids, which grow by one per record within a file, and from records refused for
    // their id or values.
    quint64 droppedRecords() const { return m_dropped; }
    // Bytes before the last record that checks that belong to no record that checks.
    qint64 damagedBytes() const { return m_damagedBytes; }
    // Bytes after the last record that checks: a record cut short by a crash while it was
    // appended (never confirmed), or damage that cannot be told from one.
    qint64 tailBytes() const { return m_unplacedBytes + m_buffer.size(); }

private:
    void scan(bool atEnd);
    void take(quint64 id, QByteArrayView values);

    const qsizetype m_largestValues;
    const quint64 m_keptThrough;
    QByteArray m_buffer;        // bytes not yet placed
    qint64 m_unplacedBytes = 0; // bytes since the last record that checks, not in m_buffer
    // The greatest id of a record that checked (kept or not), or the one before the file's
    // first.
    std::optional<quint64> m_lastSeenId;
    std::optional<quint64> m_lastKeptId;
    QList<Record> m_records;
    quint64 m_dropped = 0;
    qint64 m_damagedBytes = 0;
};
