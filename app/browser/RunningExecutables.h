#pragma once

#include <QStringList>

// Whether a process of the current (real) user runs an executable file with one of the given
// names. The name is that of the file the process executes, read from /proc: a process that
// renames itself, or one started through a link with another name, is known by its file.
bool currentUserRunsExecutable(const QStringList& executableNames);
