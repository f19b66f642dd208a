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

void BackgroundFileWriter::write(std::function<QByteArray()> content)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(content);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_changed.notify_all();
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
        m_writing = true;
        lock.unlock();
        QString error;
        const bool written = writeFileAtomically(m_path, content(), &error, m_newFileMode);
        lock.lock();
        m_writing = false;
        m_outcome = Outcome{written, error};
        m_changed.notify_all();
    }
}
