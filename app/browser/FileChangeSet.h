#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <sys/types.h>

// A few small files changed together, all or nothing, so that an install never stops half way.
// apply() first does everything that can fail for want of space, permissions or folders
// without changing any file: each new content is written and forced to disk beside its file,
// and each file that is to be replaced or removed is copied aside the same way. Only then does
// it switch: the new contents are renamed over their files and the removed files unlinked,
// which needs no further space. Should a step of the switch still fail, the files already
// switched get their old content back from the copies (renamed back, again without space).
// Only when that too fails do some files stay changed, and the result names them and the copies
// of what they held, which are then kept. The hidden
// files it makes are named "<name>.tmp-" and six letters or digits, beside each file; a crash
// during the switch (there is no journal) can leave them and a part of the changes.
//
// A path is used as it is: a link at a path that is written is replaced by the file.
class FileChangeSet {
public:
    // The calls that change what a path shows, replaceable so that a test can make one fail.
    struct Calls {
        std::function<int(const char* from, const char* to)> rename;
        std::function<int(const char* path)> unlink;
    };
    static Calls systemCalls();

    explicit FileChangeSet(Calls calls = systemCalls());

    // path gets content. An existing file keeps its permission bits, a new one gets
    // newFileMode; missing folders are made.
    void write(const QString& path, QByteArray content, mode_t newFileMode = 0600);
    // path is removed if it is there.
    void remove(const QString& path);

    struct Result {
        enum class Status {
            Done,           // every change is made
            NothingChanged, // a step failed, and every file is as it was
            PartlyChanged   // a step failed, and leftChanged could not be put back
        };
        Status status = Status::Done;
        // For a failure: the path whose change failed, and why.
        QString failedPath;
        QString reason;
        bool failedRemoval = false;
        // PartlyChanged: the files that stay changed, each with the copy of what it held
        // (empty for a file that was new).
        struct LeftChanged {
            QString path;
            QString copy;
        };
        QList<LeftChanged> leftChanged;
        // Done: the files changed, in order (removing a file that is not there changes none).
        QStringList changed;
    };
    // Makes the changes, in the order they were given.
    Result apply();

private:
    struct Change {
        QString path;
        std::optional<QByteArray> content; // absent: a removal
        mode_t newFileMode = 0600;
        bool existed = false;
        QByteArray staged; // the new content, beside the file
        QByteArray backup; // a copy of the old content, beside the file
    };

    bool prepare(Change& change, Result& result);
    void putBack(const QList<Change*>& switched, Result& result);
    void cleanUp();

    Calls m_calls;
    QList<Change> m_changes;
    QStringList m_createdFolders; // the outermost first
};
