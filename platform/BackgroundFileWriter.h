#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>
#include <vector>

// Replaces one file atomically (as writeFileAtomically does) on a thread of its own, so that
// the caller never waits for the disk, which can take a second while other writes fill it.
// Only the newest content counts: content handed over while an older one still waits replaces
// that one.
//
// A write may carry a callback that learns when its content is on disk: it runs on the
// writer's thread once this content, or newer content that replaced it, has been written (true)
// or has failed to be (false).
class BackgroundFileWriter {
public:
    explicit BackgroundFileWriter(QString path, mode_t newFileMode = 0600);
    // Waits until the last content handed over is written.
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    using WhenWritten = std::function<void(bool written)>;

    // The content is produced on the writer's thread; it must not share unguarded state with
    // the caller.
    void write(std::function<QByteArray()> content, WhenWritten whenWritten = {});
    // Calls whenWritten, on the writer's thread, once the content waiting or being written is
    // written; at once, on the caller's thread and with true, when there is none. False when
    // there was none and the last write failed.
    void whenWritten(WhenWritten whenWritten);
    // Returns once nothing waits to be written and nothing is being written.
    void wait();
    struct Outcome {
        bool written = false;
        QString error; // why it was not
    };
    // How the newest write finished since the last call went; absent when none finished.
    std::optional<Outcome> takeOutcome();

private:
    void run();

    const QString m_path;
    const mode_t m_newFileMode;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<QByteArray()> m_pending;
    std::vector<WhenWritten> m_pendingCallbacks; // for the pending content
    std::vector<WhenWritten> m_writingCallbacks; // for the content being written
    bool m_writing = false;
    bool m_lastWritten = true;
    bool m_stopping = false;
    std::optional<Outcome> m_outcome;
    std::thread m_thread; // started with the first write
};
