#pragma once

#include <QHash>
#include <QList>
#include <QQueue>
#include <QSet>
#include <QString>

#include <functional>

// The submission ids of this run and what became of them, so that a sender that hands the same
// download over again gets the first answer and the download is listed once. A browser's host
// does that when its port dropped before the answer came: what was not answered stays with the
// browser, which hands it over again, with the same id, on a new port.
//
// An id is remembered while its first submission waits for the disk (a repeat then waits too),
// and once it was taken, among the `remembered` most recent ones taken. A refused id is
// forgotten at once: handed over again, it is judged anew. Ids live in memory only, never in a
// file: after a restart every id is new.
//
// Main thread only, like the list that owns it.
class SubmissionRepeats {
public:
    using Answer = std::function<void(bool accepted, const QString& reason)>;

    // A repeat comes moments after its first: a host has at most a few dozen downloads without
    // an answer when its port drops. Thousands cover many bursts of several browsers at once,
    // and at most 128 bytes an id they stay within a few MiB.
    static constexpr qsizetype remembered = 4096;

    // When id is known (its first submission was taken, or waits for the disk), gives answer the
    // first submission's answer (now, or once that one has it) and returns true; otherwise
    // returns false and does nothing.
    bool answerRepeat(const QString& id, const Answer& answer);

    // The first submission with this id, taken and now on its way to the disk: returns the
    // answer to give it instead of answer, which answers the repeats that came meanwhile as well
    // and remembers the outcome.
    Answer track(const QString& id, Answer answer);

private:
    void settle(const QString& id, bool accepted, const QString& reason);

    // The repeats waiting for a first that is still on its way to the disk.
    QHash<QString, QList<Answer>> m_waiting;
    // The ids taken, for the repeats, and the same in the order they were taken, for forgetting
    // the oldest.
    QSet<QString> m_taken;
    QQueue<QString> m_takenOrder;
};
