#pragma once

#include "app/download/PieceWriter.h"
#include "platform/http/HttpConnection.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <optional>

// The memory in which download items collect received bytes until the disk threads have written
// them: one budget for every item of the process, so that many downloads at once hold no more
// than a few pieces' worth, and one that has finished holds nothing. An item that finds the
// budget spent waits, its connection paused, until a written piece gives its memory back. Once
// no buffer has been in use for a moment, the spare buffers and the heap's free memory go back
// to the system.
//
// Main thread only, except giveBackFromAnyThread().
class PieceBuffers : public QObject {
    Q_OBJECT

public:
    static PieceBuffers& shared();

    // Bytes that the buffers of all items together may hold.
    static constexpr qsizetype budget = 8 * 1024 * 1024;
    // The largest buffer: a piece and the chunk that completes it, so that filling never
    // reallocates.
    static constexpr qsizetype largest =
        PieceWriter::pieceSize + HttpConnection::largestReceiveBuffer;

    // An empty buffer with room for at least capacity bytes (at most largest), or none while
    // the budget is spent.
    std::optional<QByteArray> take(qsizetype capacity);
    // The buffer's memory counts against the budget until it is given back.
    void giveBack(QByteArray buffer);
    static void giveBackFromAnyThread(QByteArray buffer);

    // ready is called, from the event loop, when a buffer may be had again; it answers whether
    // it got what it waited for. Waiters are called in the order they began to wait, and one
    // that got nothing keeps its place at the front. Waiting again replaces the earlier wait of
    // the same waiter.
    void whenAvailable(const void* waiter, std::function<bool()> ready);
    void stopWaiting(const void* waiter);

    qsizetype inUse() const { return m_inUse; }

private:
    PieceBuffers();
    void wakeWaiters();
    void releaseIdleMemory();

    qsizetype m_inUse = 0;
    QList<QByteArray> m_spare; // of the largest size, counted apart from m_inUse
    std::deque<std::pair<const void*, std::function<bool()>>> m_waiters;
    bool m_waking = false;
    QTimer m_idle;
};
