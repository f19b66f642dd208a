// The intake of submissions handed over by the browser, the tool or the user.
#include "app/controller/core/DownloadList.h"
#include "app/controller/core/LocalFileNames.h"
#include "app/controller/core/SettingsTable.h"
#include "app/download/DownloadFileException.h"
#include "app/support/Paths.h"
#include "common/HandOffProtocol.h"
#include "platform/SettingsStore.h"

#include <QDir>

DownloadList::Intake DownloadList::submit(const QMap<QString, QString>& record)
{
    using namespace HandOffProtocol;
    const QString url = record.value(urlKey());
    QString folder = record.value(folderKey());
    QString file = record.value(fileKey());
    QString cookie = record.value(cookieKey());
    const QString autoStart = record.value(autoStartKey());

    Intake intake;
    if (url.isEmpty() || folder.isEmpty() || file.isEmpty()) {
        if (url.isEmpty())
            intake.refusal += QStringLiteral("URL invalid\n");
        if (folder.isEmpty())
            intake.refusal += QStringLiteral("Folder invalid\n");
        if (file.isEmpty())
            intake.refusal += QStringLiteral("File invalid\n");
        return intake;
    }
    if (folder == noneValue()) {
        folder = Paths::expandHome(settings().defaultTargetFolder.read(m_user));
        QDir().mkpath(folder);
    }
    if (file == noneValue())
        file = LocalFileNames::nameFromAddress(url);
    if (cookie.isEmpty())
        cookie = noneValue();

    QString path = folder + u'/' + LocalFileNames::standardizeFile(file);
    if (!settings().autoOverwriteFile.read(m_user)) {
        QStringList taken;
        taken.reserve(m_items.size());
        for (const auto& item : std::as_const(m_items))
            taken.append(item->localFile());
        path = LocalFileNames::uniqueLocalPath(path, taken);
    }

    std::shared_ptr<DMFile> item;
    try {
        item = DMFile::fileWithURLString(url, cookie, path);
    } catch (const DownloadFileException& e) {
        intake.refusal = e.reason() + u'\n';
        return intake;
    }
    item->setSelect(true);
    item->setState(DMFileStateAdded);
    item->setUserAgent(settings().defaultUserAgent.read(m_user));
    item->setTag(item->dictionaryValue());
    append(item);
    intake.item = item;

    QVariantList saved = m_user.array(savedListKey()).value_or(QVariantList());
    saved.append(item->tag());
    m_user.setValue(savedListKey(), saved);
    saveListInBackground();

    if (autoStart != yesValue() && !settings().autoStart.read(m_user))
        return intake;
    if (settings().queueFiles.read(m_user))
        return intake;
    // Into a free slot, like the tick: the new item is the last of the queue.
    startQueued();
    intake.showsDownloads = true;
    return intake;
}
