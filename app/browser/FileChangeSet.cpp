#include "app/browser/FileChangeSet.h"

#include "platform/WriteAll.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes a new hidden file beside path that holds data with the given mode, forced to disk, and
// puts its name into made; the reason when it cannot.
std::optional<QString> writeHiddenFile(const QByteArray& path, const QByteArray& data, mode_t mode,
                                       QByteArray& made)
{
    QByteArray name = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return lastError();
    bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    QString reason = written ? QString() : lastError();
    if (::close(fd) != 0 && written) {
        written = false;
        reason = lastError();
    }
    if (!written) {
        ::unlink(name.constData());
        return reason;
    }
    made = name;
    return std::nullopt;
}

// The whole content of the file at path; the reason when it cannot be read.
std::optional<QString> readWhole(const QString& path, QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return std::nullopt;
}

void forceFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

FileChangeSet::Calls FileChangeSet::systemCalls()
{
    return {[](const char* from, const char* to) { return std::rename(from, to); },
            [](const char* path) { return ::unlink(path); }};
}

FileChangeSet::FileChangeSet(Calls calls)
    : m_calls(std::move(calls))
{}

void FileChangeSet::write(const QString& path, QByteArray content, mode_t newFileMode)
{
    Change change;
    change.path = QFileInfo(path).absoluteFilePath();
    change.content = std::move(content);
    change.newFileMode = newFileMode;
    m_changes.append(std::move(change));
}

void FileChangeSet::remove(const QString& path)
{
    Change change;
    change.path = QFileInfo(path).absoluteFilePath();
    m_changes.append(std::move(change));
}

bool FileChangeSet::prepare(Change& change, Result& result)
{
    auto fail = [&](const QString& reason) {
        result.status = Result::Status::NothingChanged;
        result.failedPath = change.path;
        result.reason = reason;
        result.failedRemoval = !change.content;
        return false;
    };
    const QByteArray path = QFile::encodeName(change.path);
    struct stat existing {};
    change.existed = ::lstat(path.constData(), &existing) == 0;
    if (!change.existed && errno != ENOENT)
        return fail(lastError());
    if (change.existed && S_ISDIR(existing.st_mode))
        return fail(QStringLiteral("it is a folder"));

    if (change.content) {
        const QString folder = QFileInfo(change.path).absolutePath();
        QStringList missing;
        for (QString f = folder; !QFileInfo::exists(f); f = QFileInfo(f).absolutePath())
            missing.prepend(f);
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("its folder %1 cannot be made").arg(folder));
        m_createdFolders.append(missing);
        const mode_t mode = change.existed ? existing.st_mode & 07777 : change.newFileMode;
        if (const auto reason = writeHiddenFile(path, *change.content, mode, change.staged))
            return fail(*reason);
    }
    if (change.existed) {
        QByteArray old;
        if (const auto reason = readWhole(change.path, old))
            return fail(*reason);
        if (const auto reason = writeHiddenFile(path, old, existing.st_mode & 07777, change.backup))
            return fail(*reason);
    }
    return true;
}

FileChangeSet::Result FileChangeSet::apply()
{
    Result result;
    for (Change& change : m_changes) {
        if (!prepare(change, result)) {
            cleanUp();
            return result;
        }
    }

    QList<Change*> switched;
    for (Change& change : m_changes) {
        if (!change.content && !change.existed)
            continue;
        const QByteArray path = QFile::encodeName(change.path);
        const int status = change.content
                               ? m_calls.rename(change.staged.constData(), path.constData())
                               : m_calls.unlink(path.constData());
        if (status != 0) {
            result.failedPath = change.path;
            result.reason = lastError();
            result.failedRemoval = !change.content;
            result.changed.clear();
            putBack(switched, result);
            cleanUp();
            return result;
        }
        change.staged.clear();
        switched.append(&change);
        result.changed.append(change.path);
    }
    cleanUp();
    return result;
}

void FileChangeSet::putBack(const QList<Change*>& switched, Result& result)
{
    for (auto it = switched.crbegin(); it != switched.crend(); ++it) {
        Change& change = **it;
        const QByteArray path = QFile::encodeName(change.path);
        const bool putBack = change.existed
                                 ? m_calls.rename(change.backup.constData(), path.constData()) == 0
                                 : m_calls.unlink(path.constData()) == 0;
        if (!putBack)
            result.leftChanged.prepend({change.path, QFile::decodeName(change.backup)});
        // Put back, the copy is gone; left changed, it stays for the user.
        change.backup.clear();
    }
    result.status = result.leftChanged.isEmpty() ? Result::Status::NothingChanged
                                                 : Result::Status::PartlyChanged;
}

// Removes what apply() made that no file needs any more: the new contents that were not put in
// place, the copies of old contents, and the folders it made that are still empty.
void FileChangeSet::cleanUp()
{
    QSet<QString> folders;
    for (Change& change : m_changes) {
        for (QByteArray* made : {&change.staged, &change.backup}) {
            if (!made->isEmpty())
                ::unlink(made->constData());
            made->clear();
        }
        folders.insert(QFileInfo(change.path).absolutePath());
    }
    for (auto it = m_createdFolders.crbegin(); it != m_createdFolders.crend(); ++it) {
        if (QDir().rmdir(*it))
            folders.remove(*it);
    }
    for (const QString& folder : std::as_const(folders))
        forceFolder(folder);
}
