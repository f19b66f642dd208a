#pragma once

#include <QDateTime>

// One transfer meter: counts the bytes of a transfer and, at most once a second, recomputes
// the share done, the average speed since start and the remaining time.
class CBTransfert {
public:
    CBTransfert();
    static CBTransfert instance() { return {}; }

    // Counts a received chunk; ignored while stop is set.
    void addBytes(qint64 count);

    QDateTime start() const { return m_start; }
    void setStart(const QDateTime& start) { m_start = start; }
    QDateTime lastCall() const { return m_lastCall; }
    void setLastCall(const QDateTime& lastCall) { m_lastCall = lastCall; }
    quint64 size() const { return m_size; }
    void setSize(quint64 size) { m_size = size; }
    quint64 bytes() const { return m_bytes; }
    void setBytes(quint64 bytes) { m_bytes = bytes; }
    quint64 startBytes() const { return m_startBytes; }
    void setStartBytes(quint64 startBytes) { m_startBytes = startBytes; }
    double speed() const { return m_speed; }
    void setSpeed(double speed) { m_speed = speed; }
    double percent() const { return m_percent; }
    void setPercent(double percent) { m_percent = percent; }
    double eta() const { return m_eta; }
    void setEta(double eta) { m_eta = eta; }
    bool stop() const { return m_stop; }
    void setStop(bool stop) { m_stop = stop; }

private:
    QDateTime m_start;
    QDateTime m_lastCall;
    quint64 m_size = 0;
    quint64 m_bytes = 0;
    quint64 m_startBytes = 0;
    double m_speed = 0.0;
    double m_percent = 0.0;
    double m_eta = 0.0;
    bool m_stop = false;
};
