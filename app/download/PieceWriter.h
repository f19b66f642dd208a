#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Writes the local file of one download item on disk threads, so that the main thread never
// waits for the disk. Each piece is written at the end of what is already written, then forced
// to the disk (fdatasync). Writes run in the order they were queued, one at a time, so a
// transfer that closes the file has written its pieces before the next transfer opens it again
// and measures its length. Forcing runs beside the writing: while one fdatasync is under way
// the next pieces are written, and the following fdatasync covers them all at once.
//
// Every open() starts a session; the events below name the session they belong to and are
// delivered on the thread that owns the writer, never after the writer is destroyed.
class PieceWriter : public QObject {
    Q_OBJECT

public:
    struct Events {
        // The file is open. existed: it was there already; length: its bytes on disk.
        std::function<void(quint64 session, bool existed, quint64 length)> opened;
        // One piece is in the file; its memory has gone back to PieceBuffers.
        std::function<void(quint64 session)> pieceStored;
        // One piece (the oldest not yet reported) is forced to the disk.
        std::function<void(quint64 session)> pieceDurable;
        // After confirm(): the file being written is still the one at its path; contentType is
        // what confirm()'s inspection found in it.
        std::function<void(quint64 session, std::optional<QString> contentType)> confirmed;
        // The file could not be opened or written; reason is the system's error text. The
        // session writes nothing more until the next open().
        std::function<void(quint64 session, const QString& reason)> failed;
    };

    explicit PieceWriter(Events events);
    // Work already queued still runs and the file is closed after it; no event follows.
    ~PieceWriter() override;

    // Opens path for writing at its end, creating it empty when it is missing. Any file still
    // open is closed first. Returns the new session.
    quint64 open(const QString& path);
    // Empties the file; the next piece is written from its beginning.
    void truncate();
    // piece comes from PieceBuffers and goes back there once it is written (or dropped).
    void write(QByteArray piece);
    // Once the pieces queued before are written: checks that the open file is still linked at
    // its path (neither it nor its folder was removed or replaced) and runs inspect on the disk
    // thread (it reads the file's content), then reports confirmed with inspect's answer, or
    // failed with a reason that says so. inspect must be safe to run on any thread.
    using Inspection = std::function<std::optional<QString>()>;
    void confirm(Inspection inspect);
    // Closes the file once the pieces queued before have been written; forcing them to the
    // disk still completes.
    void close();

    // Bytes a piece collects before it is written.
    static constexpr qsizetype pieceSize = 1024 * 1024;

signals:
    // The file was closed (after close(), or by the open() of a new session): its length
    // includes every piece queued before. Only the tests listen: they count the closes.
    void closed();

private:
    struct Channel;

    void queue(std::function<void(Channel&)> job);

    Events m_events;
    std::shared_ptr<Channel> m_channel;
    quint64 m_session = 0;
};
