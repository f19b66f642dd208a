#pragma once

#include <QProcess>
#include <QString>

#include <functional>

// A long sleep run from an executable file of a chosen name, so that it looks like a browser to
// the process list. The process is killed by its id when the object goes.
class FakeBrowserProcess {
public:
    enum class Launch {
        Copy,        // a copy of sleep under the name: the executable has that name
        SymbolicLink // a link of that name to sleep: the executable is still sleep
    };

    FakeBrowserProcess(const QString& folder, const QString& name, Launch launch = Launch::Copy);
    ~FakeBrowserProcess();
    FakeBrowserProcess(const FakeBrowserProcess&) = delete;
    FakeBrowserProcess& operator=(const FakeBrowserProcess&) = delete;

    // Runs in the child before the executable starts (to change its user, for instance).
    void setChildModifier(std::function<void()> modifier);
    bool start();
    QString executablePath() const { return m_path; }
    qint64 processId() const { return m_process.processId(); }

private:
    QString m_path;
    Launch m_launch;
    QProcess m_process;
};
