#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Replaces the file at path with data so that, whatever happens and whenever the process dies,
// the path holds either the complete old content or the complete new content: the data goes to
// a temporary file in the same folder, is forced to disk, renamed over the path, and the folder
// entry is forced to disk too. The folder is created when missing. An existing file keeps its
// permission bits; a new one gets newFileMode. On failure nothing at path changes, the
// temporary file is removed, and error (when given) holds the reason.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr,
                         mode_t newFileMode = 0600);

// Removes the temporary files that writes to path left behind when their process died before
// the rename ("<name>.tmp-" and six letters or digits, beside path; nothing else is touched).
// Only for a path that no write is under way for, in this process or another. Returns how
// many were removed.
int removeLeftoverTemporaryFiles(const QString& path);
