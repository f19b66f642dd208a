#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the requests to end the process that arrive as signals (SIGTERM from the session at
// logout, SIGINT from a terminal) into a Qt signal on the main loop, so that the application can
// quit the usual way and save what it holds. The first request is passed on; a second one ends
// the process at once, as if this object did not exist. One instance per process.
class TerminationRequests : public QObject {
    Q_OBJECT

public:
    explicit TerminationRequests(QObject* parent = nullptr);
    ~TerminationRequests() override;

signals:
    void requested(int signalNumber);

private:
    void readPending();
    static void restoreDefaultHandlers();

    QSocketNotifier* m_notifier = nullptr;
};
