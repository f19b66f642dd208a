/*
 * Runs FileChangeSet on real files in temporary folders and checks that a set of writes and
 * removals takes effect as a whole or not at all. Each test lays out files, queues changes, calls
 * apply, and then compares the result with the contents, modes and names found on disk. Failures
 * before the first change come from the file system itself, such as a file in a folder's place or
 * a size limit. Failures during the switch come from failingCalls, which makes chosen renames and
 * unlinks fail by their number.
 */
#include "app/browser/FileChangeSet.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
using Status = FileChangeSet::Result::Status;

// An empty file gives an empty array, while a file that cannot be opened gives the marker, so the
// two cases stay apart in a comparison.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

// Makes the missing folders first, because QFile does not create them. An existing file is cut to
// nothing before the new content goes in, and a short write counts as failure.
bool put(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

unsigned modeOf(const QString& path)
{
    struct stat info {};
    // The mask drops the file type that stat reports with the permissions: 0100640 becomes 0640. A
    // path that cannot be read gives 0, which differs from the modes expected here.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Every file and folder below root, relative to it, hidden ones included.
QStringList everythingBelow(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order, and the lists are compared entry by entry.
    entries.sort();
    return entries;
}

// The system's calls, but the listed calls (counted from 1 over renames and unlinks) fail.
FileChangeSet::Calls failingCalls(int* count, QList<int> failing)
{
    const FileChangeSet::Calls system = FileChangeSet::systemCalls();
    // Both calls below hold a copy of this lambda, but the copies share one counter through the
    // pointer, so renames and unlinks are numbered in one sequence. The counter goes up before the
    // test, so the first call is number 1. The caller's counter has to live as long as the change
    // set.
    auto fails = [count, failing] {
        if (!failing.contains(++*count))
            return false;
        // Set as a real failing call would set it, since the reason in the result is the text of
        // this error.
        errno = ENOSPC;
        return true;
    };
    // A call chosen to fail returns -1 without reaching the system, so the file it names stays
    // untouched.
    return {
        [=](const char* from, const char* to) { return fails() ? -1 : system.rename(from, to); },
        [=](const char* path) { return fails() ? -1 : system.unlink(path); }};
}
} // namespace

class FileChangeSetTest : public QObject {
    Q_OBJECT

private slots:
    void writesAndRemovesTogether()
    {
        QTemporaryDir root;
        const QString replaced = root.filePath("a/replaced");
        const QString removed = root.filePath("a/removed");
        const QString created = root.filePath("new/deep/created");
        QVERIFY(put(replaced, "old"));
        // A new file would usually get 0644, so 0640 shows whether the replacement took over the
        // old file's mode.
        QVERIFY(::chmod(QFile::encodeName(replaced).constData(), 0640) == 0);
        QVERIFY(put(removed, "gone"));

        FileChangeSet changes;
        changes.write(replaced, "new");
        changes.remove(removed);
        // The file does not exist yet, so there is no mode to take over and the given one has to
        // be used. Its folders new and new/deep are missing too.
        changes.write(created, "made", 0604);
        changes.remove(root.filePath("a/never-there"));
        const FileChangeSet::Result result = changes.apply();

        QCOMPARE(result.status, Status::Done);
        // The paths come in the order they were queued. The file that was never there is left out,
        // since removing it changed nothing and is no error.
        QCOMPARE(result.changed, (QStringList{replaced, removed, created}));
        QCOMPARE(contentOf(replaced), QByteArray("new"));
        QCOMPARE(modeOf(replaced), 0640u);
        QVERIFY(!QFileInfo::exists(removed));
        QCOMPARE(contentOf(created), QByteArray("made"));
        QCOMPARE(modeOf(created), 0604u);
        // No copy or new content is left beside the files.
        QCOMPARE(everythingBelow(root.path()),
                 (QStringList{"a", "a/replaced", "new", "new/deep", "new/deep/created"}));
    }

    // Whatever fails before the first file changes leaves every file and folder as it was.
    void aFailureBeforeTheSwitchChangesNothing_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("a file where a folder must be made") << "file for folder";
        QTest::newRow("a folder where a file is to be written") << "folder for file";
        QTest::newRow("a folder where a file is to be removed") << "folder to remove";
        QTest::newRow("no room for the new content") << "no room";
    }

    void aFailureBeforeTheSwitchChangesNothing()
    {
        QFETCH(QString, cause);

        QTemporaryDir root;
        const QString first = root.filePath("first");
        QVERIFY(put(first, "first, old"));
        QVERIFY(put(root.filePath("removed"), "stays"));
        // Used by the case with no room. Two folders are missing on the way, so the listing at the
        // end also shows whether folders made for a failed write are taken away again.
        QString failing = root.filePath("made/deeper/second");
        if (cause == "file for folder") {
            QVERIFY(put(root.filePath("blocked"), "a file"));
            failing = root.filePath("blocked/second");
        } else if (cause == "folder for file" || cause == "folder to remove") {
            failing = root.filePath("a folder");
            QVERIFY(QDir().mkpath(failing));
        }
        // Taken after the obstacles are laid out, so they count as part of the state that has to
        // be kept.
        const QStringList before = everythingBelow(root.path());

        FileChangeSet changes;
        // A change that can succeed is queued ahead of the failing one, so there is prepared work
        // to undo.
        changes.write(first, "first, new");
        changes.remove(root.filePath("removed"));
        if (cause == "folder to remove")
            changes.remove(failing);
        else
            changes.write(failing, "a second content, longer than sixteen bytes");
        FileChangeSet::Result result;
        if (cause == "no room") {
            // Files may not grow past sixteen bytes: the first content and the copy of the old
            // one fit, the second content does not, once its folders are made.
            rlimit previous{};
            QVERIFY(::getrlimit(RLIMIT_FSIZE, &previous) == 0);
            rlimit tiny = previous;
            // Both "first, new" and "first, old" take 10 bytes, while the second content takes 43.
            // The hard limit stays as it was, so the soft one can be raised again afterwards
            // without special rights.
            tiny.rlim_cur = 16;
            // Writing past the limit sends SIGXFSZ, which ends the process by default. With the
            // signal ignored the write fails with an error instead, which is the case wanted here.
            const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &tiny) == 0);
            // The result is checked further down, after the limit and handler are back, because a
            // failing check returns at once and would leave the limit on for the tests that
            // follow.
            result = changes.apply();
            ::setrlimit(RLIMIT_FSIZE, &previous);
            std::signal(SIGXFSZ, previousHandler);
        } else {
            result = changes.apply();
        }

        QCOMPARE(result.status, Status::NothingChanged);
        QCOMPARE(result.failedPath, failing);
        QCOMPARE(result.failedRemoval, cause == "folder to remove");
        QVERIFY(!result.reason.isEmpty());
        QCOMPARE(contentOf(first), QByteArray("first, old"));
        QCOMPARE(contentOf(root.filePath("removed")), QByteArray("stays"));
        QCOMPARE(everythingBelow(root.path()), before);
    }

    // A failing step of the switch puts back what was switched before it.
    void aFailureDuringTheSwitchPutsBackWhatChanged_data()
    {
        QTest::addColumn<int>("failingCall");
        QTest::addColumn<QString>("failed");
        // The calls are counted in the order the changes are queued: renaming "replaced" into
        // place is 1, renaming "sub/created" is 2 and unlinking "removed" is 3.
        QTest::newRow("the first") << 1 << "replaced";
        QTest::newRow("the new file") << 2 << "sub/created";
        QTest::newRow("the removal, after a new file") << 3 << "removed";
    }

    void aFailureDuringTheSwitchPutsBackWhatChanged()
    {
        QFETCH(int, failingCall);
        QFETCH(QString, failed);

        QTemporaryDir root;
        QVERIFY(put(root.filePath("replaced"), "old"));
        QVERIFY(::chmod(QFile::encodeName(root.filePath("replaced")).constData(), 0640) == 0);
        QVERIFY(put(root.filePath("removed"), "kept"));
        const QStringList before = everythingBelow(root.path());

        int count = 0;
        // Just one number fails, so the steps that put things back, which get higher numbers,
        // succeed.
        FileChangeSet changes(failingCalls(&count, {failingCall}));
        changes.write(root.filePath("replaced"), "new");
        changes.write(root.filePath("sub/created"), "made");
        changes.remove(root.filePath("removed"));
        const FileChangeSet::Result result = changes.apply();

        QCOMPARE(result.status, Status::NothingChanged);
        QCOMPARE(result.failedPath, root.filePath(failed));
        QCOMPARE(result.failedRemoval, failed == "removed");
        QCOMPARE(result.reason, QStringLiteral("No space left on device"));
        // Files switched before the failure were put back, so they do not count as changed.
        QVERIFY(result.changed.isEmpty());
        QCOMPARE(contentOf(root.filePath("replaced")), QByteArray("old"));
        QCOMPARE(modeOf(root.filePath("replaced")), 0640u);
        QCOMPARE(contentOf(root.filePath("removed")), QByteArray("kept"));
        // Shows that the folder "sub", made for the new file, is gone as well.
        QCOMPARE(everythingBelow(root.path()), before);
    }

    // What cannot be put back is named, and the copy of what a file held is kept for the user.
    void whatCannotBePutBackIsNamedWithItsCopy()
    {
        QTemporaryDir root;
        QVERIFY(put(root.filePath("replaced"), "old"));
        int count = 0;
        // The switch: replaced (1), created (2), failing (3); putting back: created (4, fails),
        // replaced (5, fails).
        FileChangeSet changes(failingCalls(&count, {3, 4, 5}));
        changes.write(root.filePath("replaced"), "new");
        changes.write(root.filePath("created"), "made");
        changes.write(root.filePath("failing"), "never");
        const FileChangeSet::Result result = changes.apply();

        QCOMPARE(result.status, Status::PartlyChanged);
        QCOMPARE(result.failedPath, root.filePath("failing"));
        // Putting back runs from the last change to the first, but the files are listed in the
        // order they were queued.
        QCOMPARE(result.leftChanged.size(), 2);
        QCOMPARE(result.leftChanged[0].path, root.filePath("replaced"));
        QVERIFY(result.leftChanged[0].copy.startsWith(root.filePath("replaced.tmp-")));
        QCOMPARE(contentOf(result.leftChanged[0].copy), QByteArray("old"));
        QCOMPARE(result.leftChanged[1].path, root.filePath("created"));
        // This file did not exist before, so there is no old content to keep.
        QVERIFY(result.leftChanged[1].copy.isEmpty());
        QCOMPARE(contentOf(root.filePath("replaced")), QByteArray("new"));
        QCOMPARE(contentOf(root.filePath("created")), QByteArray("made"));
        QVERIFY(!QFileInfo::exists(root.filePath("failing")));
        // The three entries are the two changed files and the kept copy of the old "replaced".
        // Nothing prepared for "failing" remains.
        QCOMPARE(everythingBelow(root.path()).size(), 3);
    }
};

QTEST_GUILESS_MAIN(FileChangeSetTest)
#include "FileChangeSetTest.moc"
