/*
 * Controls detached processes through their event log: a "ready" line tells that one is up, and
 * the pid in a "started" line tells which one to end.
 */
#include "FakeApplicationRuns.h"

#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <signal.h>

namespace FakeApplicationRuns {

bool startReady(const QString& program, const QProcessEnvironment& environment, const EventLog& log)
{
    QProcess process;
    process.setProgram(program);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return false;
    // Polls for up to 10 seconds and takes any "ready" line, so the log must be fresh for each
    // start.
    return QTest::qWaitFor([&log] { return !log.events(QStringLiteral("ready")).isEmpty(); },
                           10000);
}

void endAll(const EventLog& log)
{
    // These have exited already, and the system may have given their pids to unrelated processes,
    // which must not get the signal.
    QSet<qint64> ended;
    for (const QString& name :
         {QStringLiteral("runningElsewhere"), QStringLiteral("busUnavailable")}) {
        for (const QJsonObject& event : log.events(name))
            ended.insert(event.value(QStringLiteral("pid")).toInteger());
    }
    for (const QJsonObject& event : log.events(QStringLiteral("started"))) {
        const qint64 pid = event.value(QStringLiteral("pid")).toInteger();
        if (!ended.contains(pid))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
}

} // namespace FakeApplicationRuns
