/*
 * An id waits in m_waiting from track() until settle(), which moves it to m_taken on acceptance
 * and drops it on refusal; answerRepeat() looks in both.
 */
#include "app/controller/core/SubmissionRepeats.h"

bool SubmissionRepeats::answerRepeat(const QString& id, const Answer& answer)
{
    if (m_taken.contains(id)) {
        if (answer)
            answer(true, QString());
        return true;
    }
    const auto waiting = m_waiting.find(id);
    if (waiting == m_waiting.end())
        return false;
    waiting->append(answer);
    return true;
}

SubmissionRepeats::Answer SubmissionRepeats::track(const QString& id, Answer answer)
{
    m_waiting.insert(id, {});
    return [this, id, answer = std::move(answer)](bool accepted, const QString& reason) {
        // The first sender is answered before settle() passes the same outcome to the repeats.
        if (answer)
            answer(accepted, reason);
        settle(id, accepted, reason);
    };
}

void SubmissionRepeats::settle(const QString& id, bool accepted, const QString& reason)
{
    // Taken out before the repeats are called, so an answer that calls back into answerRepeat() no
    // longer finds the id waiting.
    const QList<Answer> repeats = m_waiting.take(id);
    if (accepted) {
        m_taken.insert(id);
        m_takenOrder.enqueue(id);
        if (m_takenOrder.size() > remembered)
            m_taken.remove(m_takenOrder.dequeue());
    }
    for (const Answer& repeat : repeats) {
        if (repeat)
            repeat(accepted, reason);
    }
}
