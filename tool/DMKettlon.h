#pragma once

#include "common/HandOffProtocol.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class ApplicationHandOff;

// One run of the tool: reads the submission from the options and hands it to the application
// through its Submit method, falling back to the broadcast notification for an application
// without that method. What goes wrong after the options were read is said on standard error.
class DMKettlon {
public:
    DMKettlon() = default;

    // The whole run. startPath is the path by which the tool was started (it gives the tool's
    // name); the application's bundle is looked for three levels above the resolved path of
    // this program. arguments are the options after the start path. Returns 1 when the URL was
    // missing, 0 otherwise. Needs a QCoreApplication: it waits in the event loop.
    qint64 Exec(const QString& startPath, const QStringList& arguments);

    // True when the application runs in this session and listens for submissions.
    static bool FindDownloadManager();

    bool downloadManagerRunning() const { return m_downloadManagerRunning; }
    std::optional<QString> url() const { return m_url; }
    std::optional<QString> folder() const { return m_folder; }
    std::optional<QString> file() const { return m_file; }
    std::optional<QString> cookie() const { return m_cookie; }
    QString autoStart() const { return m_autoStart; }

private:
    static void printUsage(const QString& toolName);
    // Launches the application when the bundle around this program is the application's, and
    // waits for its "Ready"; on return downloadManagerRunning tells whether it came.
    void launchDownloadManager(ApplicationHandOff& handOff, const QString& toolName);
    void submit(ApplicationHandOff& handOff, const QString& toolName) const;
    QMap<QString, QString> record() const;

    bool m_downloadManagerRunning = false;
    std::optional<QString> m_url;
    std::optional<QString> m_folder;
    std::optional<QString> m_file;
    std::optional<QString> m_cookie;
    QString m_autoStart = HandOffProtocol::noValue();
};
