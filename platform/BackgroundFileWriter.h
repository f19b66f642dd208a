#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>

// Replaces one file atomically (as writeFileAtomically does) on a thread of its own, so that
// the caller never waits for the disk, which can take a second while other writes fill it.
// Only the newest content counts: content handed over while an older one still waits replaces
// that one.
class BackgroundFileWriter {
public:
    explicit BackgroundFileWriter(QString path, mode_t newFileMode = 0600);
    // Waits until the last content handed over is written.
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    // The content is produced on the writer's thread; it must not share unguarded state with
    // the caller.
    void write(std::function<QByteArray()> content);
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
    bool m_writing = false;
    bool m_stopping = false;
    std::optional<Outcome> m_outcome;
    std::thread m_thread; // started with the first write
};
