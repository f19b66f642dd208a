#include "app/download/PieceBuffers.h"

#include <QCoreApplication>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// Spare buffers kept for the next pieces while downloads run.
constexpr qsizetype maxSpare = 4;
// How long no buffer must have been in use before memory goes back to the system.
constexpr int idleMilliseconds = 200;
} // namespace

PieceBuffers& PieceBuffers::shared()
{
    static PieceBuffers* const buffers = new PieceBuffers;
    return *buffers;
}

PieceBuffers::PieceBuffers()
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleMilliseconds);
    connect(&m_idle, &QTimer::timeout, this, &PieceBuffers::releaseIdleMemory);
}

std::optional<QByteArray> PieceBuffers::take(qsizetype capacity)
{
    capacity = std::clamp<qsizetype>(capacity, 1, largest);
    m_idle.stop();
    if (capacity == largest && !m_spare.isEmpty()) {
        QByteArray buffer = m_spare.takeLast();
        m_inUse += buffer.capacity();
        return buffer;
    }
    const auto spareBytes = [this] { return qsizetype(m_spare.size()) * largest; };
    while (!m_spare.isEmpty() && m_inUse + spareBytes() + capacity > budget)
        m_spare.removeLast();
    if (m_inUse + capacity > budget)
        return std::nullopt;
    QByteArray buffer;
    buffer.reserve(capacity);
    m_inUse += buffer.capacity();
    return buffer;
}

void PieceBuffers::giveBack(QByteArray buffer)
{
    if (buffer.capacity() == 0)
        return;
    m_inUse = std::max<qsizetype>(0, m_inUse - buffer.capacity());
    if (buffer.capacity() >= largest && buffer.isDetached() && m_spare.size() < maxSpare) {
        buffer.resize(0);
        m_spare.append(std::move(buffer));
    }
    if (m_inUse == 0)
        m_idle.start();
    wakeWaiters();
}

void PieceBuffers::giveBackFromAnyThread(QByteArray buffer)
{
    PieceBuffers* const buffers = &shared();
    QMetaObject::invokeMethod(
        buffers,
        [buffers, buffer = std::move(buffer)]() mutable { buffers->giveBack(std::move(buffer)); },
        Qt::QueuedConnection);
}

void PieceBuffers::whenAvailable(const void* waiter, std::function<bool()> ready)
{
    stopWaiting(waiter);
    m_waiters.emplace_back(waiter, std::move(ready));
}

void PieceBuffers::stopWaiting(const void* waiter)
{
    std::erase_if(m_waiters, [waiter](const auto& entry) { return entry.first == waiter; });
}

// Called back from the event loop: a waiter that takes a buffer may give one back at once.
void PieceBuffers::wakeWaiters()
{
    if (m_waiters.empty() || m_waking)
        return;
    m_waking = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_waking = false;
            while (!m_waiters.empty()) {
                auto entry = std::move(m_waiters.front());
                m_waiters.pop_front();
                if (!entry.second()) {
                    m_waiters.push_front(std::move(entry));
                    break;
                }
            }
        },
        Qt::QueuedConnection);
}

void PieceBuffers::releaseIdleMemory()
{
    if (m_inUse != 0)
        return;
    m_spare.clear();
#ifdef __GLIBC__
    // Freed pieces leave holes in the heap that the allocator keeps unless asked.
    ::malloc_trim(0);
#endif
}
