#pragma once

#include "platform/NotificationCenter.h"

#include <QList>

class DMFile;

// Follows one item as the application does: prints every notification that the item posts as
// one JSON object on a line of standard output (a retry as "event":"Retry"), answers an abort
// with abort(), and ends the event loop once the download is settled (exit status 0 only when
// the file finished).
class FetchReport {
public:
    explicit FetchReport(DMFile& file);
    ~FetchReport();
    FetchReport(const FetchReport&) = delete;
    FetchReport& operator=(const FetchReport&) = delete;

private:
    void print(const Notification& notification) const;
    void observe(const QString& name, void (FetchReport::*react)());
    void aborted();
    void finished();
    void refused();

    DMFile& m_file;
    QList<NotificationCenter::ObserverId> m_observers;
};
