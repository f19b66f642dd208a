#include "FakeBrowserProcess.h"

#include <QDir>
#include <QFile>

FakeBrowserProcess::FakeBrowserProcess(const QString& folder, const QString& name, Launch launch)
    : m_path(QDir(folder).filePath(name))
    , m_launch(launch)
{}

FakeBrowserProcess::~FakeBrowserProcess()
{
    // Waiting after the kill makes sure that the process is gone before a later check looks for
    // browsers.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void FakeBrowserProcess::setChildModifier(std::function<void()> modifier)
{
    m_process.setChildProcessModifier(std::move(modifier));
}

bool FakeBrowserProcess::start()
{
    const QString sleep = QStringLiteral("/bin/sleep");
    if (m_launch == Launch::SymbolicLink) {
        // Neither link() nor copy() overwrites an existing file, so a name already taken makes
        // start() return false.
        if (!QFile::link(sleep, m_path))
            return false;
    } else if (!QFile::copy(sleep, m_path) ||
               !QFile(m_path).setPermissions(QFile::ReadOwner | QFile::WriteOwner |
                                             QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::ExeOther)) {
        return false;
    }
    m_process.start(m_path, {QStringLiteral("300")});
    return m_process.waitForStarted();
}
