/*
 * Content goes into a temporary sibling of the target, and rename then swaps it in, so a reader
 * opening the path never meets half-written data. Mode, data and fsync are finished on the
 * descriptor before that swap, and a failure once the temporary file exists unlinks it and reports
 * the errno text. The clean-up function recognises leftovers by the same marker and six-character
 * tail, so both functions must agree on that name.
 */
#include "platform/AtomicFile.h"

#include "platform/WriteAll.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A temporary file is named "<name>.tmp-" and six characters that mkstemp picks among letters
// and digits.
constexpr char temporaryMarker[] = ".tmp-";

QString systemError(const QString& what, const QString& path)
{
    return QStringLiteral("%1 %2: %3")
        .arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error,
                         mode_t newFileMode)
{
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };

    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Cannot create the folder %1").arg(folder));

    mode_t mode = newFileMode;
    struct stat existing {};
    const QByteArray nativePath = QFile::encodeName(info.absoluteFilePath());
    // The mask drops the file-type bits: st_mode 0100644 gives 0644. When stat fails, newFileMode
    // stands.
    if (::stat(nativePath.constData(), &existing) == 0)
        mode = existing.st_mode & 07777;

    QByteArray tempPath = nativePath + temporaryMarker + "XXXXXX";
    // mkstemp replaces the six X inside tempPath itself, so tempPath names the real file from here
    // on.
    const int fd = ::mkstemp(tempPath.data());
    if (fd < 0)
        return fail(systemError(QStringLiteral("Cannot create a temporary file beside"), path));

    const QString tempName = QFile::decodeName(tempPath);
    auto failAndClean = [&](const QString& what) {
        // Built before close and unlink, which may overwrite errno.
        const QString message = systemError(what, tempName);
        ::close(fd);
        ::unlink(tempPath.constData());
        return fail(message);
    };
    // Unlike a mode passed to open, this one is not reduced by the umask.
    if (::fchmod(fd, mode) != 0)
        return failAndClean(QStringLiteral("Cannot set the permissions of"));
    if (!writeAll(fd, data))
        return failAndClean(QStringLiteral("Cannot write"));
    if (::fsync(fd) != 0)
        return failAndClean(QStringLiteral("Cannot force to disk"));
    // Not failAndClean here: it would close the descriptor twice, perhaps hitting one that another
    // thread has just opened.
    if (::close(fd) != 0) {
        const QString message = systemError(QStringLiteral("Cannot close"), tempName);
        ::unlink(tempPath.constData());
        return fail(message);
    }
    if (::rename(tempPath.constData(), nativePath.constData()) != 0) {
        const QString message = systemError(QStringLiteral("Cannot replace"), path);
        ::unlink(tempPath.constData());
        return fail(message);
    }
    // The new content is already in place, so failing to open or sync the folder does not make the
    // write fail.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

int removeLeftoverTemporaryFiles(const QString& path)
{
    const QFileInfo info(path);
    const QString prefix = info.fileName() + QLatin1StringView(temporaryMarker);
    // Narrows the glob below: for a.json, a.json.tmp-x1Y2z3 matches but a.json.tmp-old does not.
    const QRegularExpression leftover(
        QStringLiteral("\\A%1[A-Za-z0-9]{6}\\z").arg(QRegularExpression::escape(prefix)));
    QDir folder = info.absoluteDir();
    int removed = 0;
    const QStringList names =
        folder.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (leftover.match(name).hasMatch() && folder.remove(name))
            ++removed;
    }
    return removed;
}
