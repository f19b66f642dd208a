#include "app/controller/AppController.h"
#include "app/controller/SettingsKeys.h"
#include "app/download/DownloadFileException.h"
#include "app/support/StringHelpers.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <syslog.h>

namespace {
// The text after the last "." of the last path component; empty when it holds none.
QString extensionOf(const QString& path)
{
    const QString component = path.section(u'/', -1);
    const qsizetype dot = component.lastIndexOf(u'.');
    return dot < 0 ? QString() : component.mid(dot + 1);
}

QString expandHome(const QString& path)
{
    if (path == u"~")
        return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// The name a download takes when the browser gave none: the address's last path segment.
QString nameFromAddress(const QString& address)
{
    const QString segment = QUrl(address).path(QUrl::FullyDecoded).section(u'/', -1);
    return segment.isEmpty() ? QStringLiteral("download") : segment;
}
} // namespace

QString AppController::standardizeFile(const QString& name)
{
    using namespace DownloadManager;
    auto clean = [](QString text) {
        text = replaceAllString(text, QStringLiteral("_"), QStringLiteral(" "));
        text = replaceAllString(text, QStringLiteral(":"), QStringLiteral("-"));
        return replaceAllString(text, QStringLiteral("."), QStringLiteral(" "));
    };
    if (!name.contains(u'.'))
        return clean(name);
    const QString tail = QStringLiteral(".") + extensionOf(name);
    return clean(substringBefore(name, tail).value_or(QString())) + tail;
}

QString AppController::uniqueLocalPath(const QString& path, const QStringList& taken)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    // A name that already carries a counter ("report-3") counts again from its stem.
    QStringList pieces = (dot < 0 ? name : name.left(dot)).split(u'-');
    if (pieces.size() >= 2)
        pieces.removeLast();
    const QString stem = folder + pieces.join(u'-');

    QString candidate = path;
    for (int n = 1; QFileInfo::exists(candidate) || taken.contains(candidate); ++n)
        candidate = QStringLiteral("%1-%2.%3").arg(stem, QString::number(n), extension);
    return candidate;
}

void AppController::rejectSubmission(const QString& message)
{
    showCriticalSheet(tr("Request rejected"), message);
}

void AppController::notificationSubmit(const QMap<QString, QString>& record)
{
    const QString url = record.value(QStringLiteral("url"));
    QString folder = record.value(QStringLiteral("folder"));
    QString file = record.value(QStringLiteral("file"));
    QString cookie = record.value(QStringLiteral("cookie"));
    const QString autoStart = record.value(QStringLiteral("autoStart"));

    if (url.isEmpty() || folder.isEmpty() || file.isEmpty()) {
        QString message;
        if (url.isEmpty())
            message += QStringLiteral("URL invalid\n");
        if (folder.isEmpty())
            message += QStringLiteral("Folder invalid\n");
        if (file.isEmpty())
            message += QStringLiteral("File invalid\n");
        rejectSubmission(message);
        return;
    }
    // The tool says "None" for what the browser did not give.
    if (folder == u"None") {
        folder = expandHome(m_user.string(SettingsKeys::defaultTargetFolder)
                                .value_or(QStringLiteral("~/Downloads")));
        QDir().mkpath(folder);
    }
    if (file == u"None")
        file = nameFromAddress(url);
    if (cookie.isEmpty())
        cookie = QStringLiteral("None");

    QString path = folder + u'/' + standardizeFile(file);
    if (!m_user.boolean(SettingsKeys::autoOverwriteFile).value_or(false)) {
        QStringList taken;
        taken.reserve(m_listOfDMFile.size());
        for (const auto& item : m_listOfDMFile)
            taken.append(item->localFile());
        path = uniqueLocalPath(path, taken);
    }

    std::shared_ptr<DMFile> item;
    try {
        item = DMFile::fileWithURLString(url, cookie, path);
    } catch (const DownloadFileException& e) {
        rejectSubmission(e.reason() + u'\n');
        return;
    }
    item->setSelect(true);
    item->setState(DMFileStateAdded);
    item->setUserAgent(m_user.string(SettingsKeys::defaultUserAgent));
    item->setTag(item->dictionaryValue());
    m_listOfDMFile.append(item);

    QVariantList saved = m_user.array(SettingsKeys::files).value_or(QVariantList());
    saved.append(item->tag());
    m_user.setValue(SettingsKeys::files, saved);
    saveListInBackground();

    if (autoStart != u"YES" && !m_user.boolean(SettingsKeys::autoStart).value_or(true))
        return;
    if (m_user.boolean(SettingsKeys::queueFiles).value_or(false))
        return;
    const qint64 limit = m_user.integer(SettingsKeys::maxDownloads).value_or(0);
    if (limit == 0 || fileDownloading() + 1 < limit) {
        try {
            item->start();
        } catch (const DownloadFileException& e) {
            syslog(LOG_WARNING, "Download %s not started: %s", qPrintable(url), e.what());
        }
    }
    menuDownloads();
}
