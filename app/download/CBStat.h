#pragma once

#include "app/download/CBTransfert.h"

#include <QMetaType>
#include <QString>

// A pair of transfer meters, one per direction, and the texts that show sizes, speeds,
// percentages and durations.
class CBStat {
public:
    static CBStat instance() { return {}; }

    // Counting again from now: clears stop and sets start on both meters, nothing else.
    void restart();
    // Stops both meters counting.
    void stop();

    CBTransfert& send() { return m_send; }
    const CBTransfert& send() const { return m_send; }
    void setSend(const CBTransfert& send) { m_send = send; }
    CBTransfert& recv() { return m_recv; }
    const CBTransfert& recv() const { return m_recv; }
    void setRecv(const CBTransfert& recv) { m_recv = recv; }

    // "---" for -1 or not-a-number, else "% 3.0f%%": "  5%", " 50%", " 100%".
    static QString formatPercent(double percent);
    // "00s", "59s", "01m00s", "01h40m00s", "1d 01h00m00s".
    static QString formatTime(double seconds);
    // Units of 1024 with no decimals: "0B", "1023B", "2KiB", "1MiB".
    static QString formatBytes(double bytes);
    static QString formatBytes(double bytes, qint64 decimals);
    // formatBytes() followed by "/s".
    static QString formatSpeed(double bytesPerSecond);
    static QString formatSpeed(double bytesPerSecond, qint64 decimals);

private:
    CBTransfert m_send;
    CBTransfert m_recv;
};
Q_DECLARE_METATYPE(CBStat)
