#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One run of the tool: reads the submission from the options and hands it to the application.
class DMKettlon {
public:
    DMKettlon() = default;

    // The whole run. startPath is the path by which the tool was started, arguments the
    // options after it. Returns 1 when the URL was missing, 0 otherwise.
    qint64 Exec(const QString& startPath, const QStringList& arguments);

    bool downloadManagerRunning() const { return m_downloadManagerRunning; }
    std::optional<QString> url() const { return m_url; }
    std::optional<QString> folder() const { return m_folder; }
    std::optional<QString> file() const { return m_file; }
    std::optional<QString> cookie() const { return m_cookie; }
    QString autoStart() const { return m_autoStart; }

private:
    static void printUsage(const QString& toolName);

    bool m_downloadManagerRunning = false;
    std::optional<QString> m_url;
    std::optional<QString> m_folder;
    std::optional<QString> m_file;
    std::optional<QString> m_cookie;
    QString m_autoStart = QStringLiteral("NO");
};
