#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// One run of a program to its end: its exit status (-1 when it did not start or end in time)
// and what it wrote.
struct CommandResult {
    int status = -1;
    QByteArray out;
    QByteArray err;

    bool succeeded() const { return status == 0; }
    // For QVERIFY2: what the program said.
    QByteArray said() const { return out + err; }
};

inline CommandResult
runCommand(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           int timeoutMs = 120000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    CommandResult result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = QByteArrayLiteral("did not end in time, or did not start: ") +
                     process.errorString().toUtf8();
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}
