#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Measures how responsive the thread's event loop stays: a timer due every few milliseconds
// records by how much its expiry was late at worst.
class LatenessProbe : public QObject {
    Q_OBJECT

public:
    LatenessProbe();

    double worstMilliseconds() const { return double(m_worstNanoseconds) / 1e6; }

private:
    void expired();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_dueNanoseconds = 0;
    qint64 m_worstNanoseconds = 0;
};
