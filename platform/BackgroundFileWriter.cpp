/*
 * Writes one file from a single background thread, keeping at most one write under way and one
 * pending. write() leaves a content function for run(), which calls it and replaces the file
 * without holding the mutex, so callers are not blocked by the disk. The same condition variable
 * wakes the thread for new work or shutdown and wakes wait() when a write has finished.
 */
#include "platform/BackgroundFileWriter.h"

#include "platform/AtomicFile.h"

#include <utility>

BackgroundFileWriter::BackgroundFileWriter(QString path, mode_t newFileMode)
    : m_path(std::move(path))
    , m_newFileMode(newFileMode)
{}

BackgroundFileWriter::~BackgroundFileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundFileWriter::write(std::function<QByteArray()> content, WhenWritten whenWritten)
{
    {
        std::lock_guard lock(m_mutex);
        // Newer content replaces content still waiting, which is then never produced. Its
        // callbacks stay queued and report on the newer write.
        m_pending = std::move(content);
        if (whenWritten)
            m_pendingCallbacks.push_back(std::move(whenWritten));
        // The thread starts with the first write, so an unused writer has none to join.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_changed.notify_all();
}

void BackgroundFileWriter::whenWritten(WhenWritten whenWritten)
{
    std::unique_lock lock(m_mutex);
    if (m_pending) {
        m_pendingCallbacks.push_back(std::move(whenWritten));
    } else if (m_writing) {
        // Still picked up by run(), which clears m_writing only after finding this list empty
        // under the lock.
        m_writingCallbacks.push_back(std::move(whenWritten));
    } else {
        const bool written = m_lastWritten;
        // With nothing queued the callback runs at once on the caller's thread, unlocked so that
        // it may call back into the writer.
        lock.unlock();
        whenWritten(written);
    }
}

void BackgroundFileWriter::wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending && !m_writing; });
}

std::optional<BackgroundFileWriter::Outcome> BackgroundFileWriter::takeOutcome()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_outcome, std::nullopt);
}

void BackgroundFileWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Whatever is pending is written before the thread ends.
        m_changed.wait(lock, [this] { return m_pending || m_stopping; });
        if (!m_pending)
            return;
        const auto content = std::exchange(m_pending, nullptr);
        m_writingCallbacks = std::exchange(m_pendingCallbacks, {});
        m_writing = true;
        lock.unlock();
        QString error;
        const bool written = writeFileAtomically(m_path, content(), &error, m_newFileMode);
        lock.lock();
        // Run before the write counts as finished, so that wait() returns only after them;
        // whenWritten() may add more meanwhile.
        while (!m_writingCallbacks.empty()) {
            // The batch is moved out because callbacks run unlocked, while whenWritten() may be
            // appending to the member list.
            const auto callbacks = std::exchange(m_writingCallbacks, {});
            lock.unlock();
            for (const auto& callback : callbacks)
                callback(written);
            lock.lock();
        }
        m_writing = false;
        m_lastWritten = written;
        m_outcome = Outcome{written, error};
        m_changed.notify_all();
    }
}
