#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The processes of the current (real) user, each known by the file name of the executable it
// runs, read from /proc: a process that renames itself, or one started through a link with
// another name, is known by its file.
struct RunningProcess {
    qint64 id = 0;
    QString executableName;
};

// Whatever lists the processes: the real list, or a test's own.
using ProcessLister = std::function<QList<RunningProcess>()>;

// The processes of this user whose executable can be read; another user's processes, kernel
// threads and processes that end while the list is made are left out.
QList<RunningProcess> currentUserProcesses();

// Whether one of the processes runs an executable with one of the names (whole names only).
bool runsExecutable(const QList<RunningProcess>& processes, const QStringList& executableNames);
