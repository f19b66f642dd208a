#pragma once

#include "EventLog.h"

#include <QProcessEnvironment>
#include <QString>

// The fake applications of a test run detached, as the real one does: started here the way a
// user would, ended here after the test.
namespace FakeApplicationRuns {

// Starts the program (a copy of the fake application) and waits until it has posted "Ready".
bool startReady(const QString& program, const QProcessEnvironment& environment,
                const EventLog& log);

// Ends every fake application of the log that has not ended by itself (those that found
// another instance or no bus end at once).
void endAll(const EventLog& log);

} // namespace FakeApplicationRuns
