#include "app/browser/RunningExecutables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <optional>
#include <unistd.h>

namespace {

// The file name of the executable of a process, absent when it cannot be read (another user's
// process, a kernel thread, a process that has just ended).
std::optional<QString> executableName(const QString& processFolder)
{
    char target[PATH_MAX];
    const QByteArray link = QFile::encodeName(processFolder + QStringLiteral("/exe"));
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0)
        return std::nullopt;
    QString path = QFile::decodeName(QByteArray(target, length));
    // The executable was replaced or removed while it runs, as a package upgrade does.
    const QLatin1StringView deleted(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return QFileInfo(path).fileName();
}

// The real user id from the "Uid:" line of the process's status.
std::optional<uid_t> realUserId(const QString& processFolder)
{
    QFile status(processFolder + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        bool ok = false;
        const uint id = ids.first().toUInt(&ok);
        return ok ? std::optional<uid_t>(id) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QList<RunningProcess> currentUserProcesses()
{
    const uid_t me = ::getuid();
    const QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QList<RunningProcess> processes;
    for (const QString& entry : entries) {
        bool isProcess = false;
        const qint64 id = entry.toLongLong(&isProcess);
        if (!isProcess)
            continue;
        const QString folder = proc.filePath(entry);
        const std::optional<QString> name = executableName(folder);
        if (name && realUserId(folder) == me)
            processes.append({id, *name});
    }
    return processes;
}

bool runsExecutable(const QList<RunningProcess>& processes, const QStringList& executableNames)
{
    return std::any_of(processes.cbegin(), processes.cend(), [&](const RunningProcess& process) {
        return executableNames.contains(process.executableName);
    });
}
