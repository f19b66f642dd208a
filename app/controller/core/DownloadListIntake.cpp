// The intake of submissions handed over by the browser, the tool or the user.
#include "app/controller/core/DownloadList.h"
#include "app/controller/core/LocalFileNames.h"
#include "app/controller/core/SettingsTable.h"
#include "app/download/DownloadFileException.h"
#include "app/support/LogText.h"
#include "app/support/Paths.h"
#include "common/HandOffProtocol.h"
#include "common/SubmissionLimits.h"
#include "platform/SettingsStore.h"
#include "platform/SubmissionJournal.h"
#include "platform/UserText.h"

#include <QDir>
#include <QUrl>

#include <syslog.h>

DownloadList::Intake DownloadList::submit(const QMap<QString, QString>& record, Answer answer)
{
    using namespace HandOffProtocol;
    Intake intake;
    // The sender, another program, is answered in English; the sheet speaks the user's language.
    auto refuse = [this, &intake, &answer, &record](const UserText& reason) {
        intake.refusal = reason.translated;
        if (!intake.quietRefusal)
            gatherRefusalForSheet(record.value(urlKey()), reason.translated);
        if (answer)
            answer(false, reason.english.trimmed());
        return intake;
    };
    // Before anything else: a huge value must not cost the application more than this look.
    if (const auto oversized = refusalForOversizedValue(record)) {
        syslog(LOG_WARNING, "Submission refused: %s", qPrintable(*oversized));
        intake.quietRefusal = true;
        // Never shown: the protocol's own words, which the tool gives too.
        return refuse({*oversized + u'\n', *oversized + u'\n'});
    }
    // A download handed over again (its sender lost the first answer) is listed once.
    const QString submissionId = record.value(submissionIdKey());
    if (!submissionId.isEmpty() && m_repeats.answerRepeat(submissionId, answer)) {
        intake.repeated = true;
        return intake;
    }
    const QString url = record.value(urlKey());
    QString folder = record.value(folderKey());
    QString file = record.value(fileKey());
    QString cookie = record.value(cookieKey());
    const QString autoStart = record.value(autoStartKey());

    if (folder == noneValue())
        folder = Paths::expandHome(settings().defaultTargetFolder.read(m_user));
    // Only what the item can download: an address it would never start would stay listed
    // for good. A relative folder would be taken from this program's working folder, which is
    // not where the sender meant.
    const bool urlInvalid = !DMFile::isDownloadableAddress(QUrl(url));
    const bool folderInvalid = folder.isEmpty() || QDir::isRelativePath(folder);
    if (file == noneValue())
        file = LocalFileNames::nameFromAddress(url);
    // "." or ".." would name the folder itself or its parent, not a file in it.
    const QString name = LocalFileNames::standardizeFile(LocalFileNames::withoutSlashes(file));
    const bool fileInvalid = !LocalFileNames::isFileName(name);
    if (urlInvalid || folderInvalid || fileInvalid) {
        UserText message;
        if (urlInvalid)
            message += userText("DownloadList", "URL invalid\n");
        if (folderInvalid)
            message += userText("DownloadList", "Folder invalid\n");
        if (fileInvalid)
            message += userText("DownloadList", "File invalid\n");
        return refuse(message);
    }
    // A folder that is not there yet is made, as the browser would make it.
    if (!QDir().mkpath(folder))
        return refuse(userText("DownloadList", "The folder %1 could not be created\n").arg(folder));
    if (cookie.isEmpty())
        cookie = noneValue();

    QString path = folder + u'/' + name;
    // Overwriting is for a file that no listed download owns: two that wrote one file would
    // both end "complete" with one body.
    if (!settings().autoOverwriteFile.read(m_user) || isListedPath(path))
        path = LocalFileNames::uniqueLocalPath(
            path, [this](const QString& candidate) { return isListedPath(candidate); });

    std::shared_ptr<DMFile> item;
    try {
        item = DMFile::fileWithURLString(url, cookie, path);
    } catch (const DownloadFileException& e) {
        // The engine's reasons are details, in English (the checks above leave none to give).
        return refuse({e.reason() + u'\n', e.reason() + u'\n'});
    }
    item->setSelect(true);
    item->setState(DMFileStateAdded);
    // The agent of the browser's own request for the download, for a site that ties a login to
    // it; the application's for other senders.
    const QString userAgent = record.value(userAgentKey());
    item->setUserAgent(userAgent.isEmpty() ? settings().defaultUserAgent.read(m_user) : userAgent);
    if (const QString referrer = record.value(referrerKey()); !referrer.isEmpty())
        item->setReferrer(referrer);
    item->setTag(item->dictionaryValue());
    append(item);
    m_toSelect.append(item.get());
    m_awaitingDisk.insert(item.get());
    intake.item = item;

    const bool startsNow = (autoStart == yesValue() || settings().autoStart.read(m_user)) &&
                           !settings().queueFiles.read(m_user);
    if (!submissionId.isEmpty())
        answer = m_repeats.track(submissionId, std::move(answer));
    // Only the saved form goes to the journal: cookies, user agents, submission ids and
    // credentials are never written.
    journal().append(item->dictionaryValue(),
                     [this, item, startsNow, answer](bool durable, const QString& error) {
                         submissionDurable(item, startsNow, durable, error, answer);
                     });
    return intake;
}

void DownloadList::submissionDurable(const std::shared_ptr<DMFile>& item, bool startsNow,
                                     bool durable, const QString& error, const Answer& answer)
{
    m_awaitingDisk.remove(item.get());
    if (m_closing || !m_listed.contains(item.get())) {
        if (answer)
            answer(durable, durable ? QString() : error);
        return;
    }
    if (!durable) {
        // Never confirmed, never requested: the submission goes as if it had not come.
        const UserText reason =
            userText("DownloadList", "The download could not be saved: %1").arg(error);
        syslog(LOG_ERR, "%s", qPrintable(reason.english));
        remove(item);
        if (answer)
            answer(false, reason.english);
        gatherRefusalForSheet(item->url(), reason.translated + u'\n');
        return;
    }
    if (answer)
        answer(true, QString());
    if (!startsNow)
        return;
    // Into a free slot, like the tick: the new item is the last of the queue.
    startQueued();
    emit downloadsRequested();
}

void DownloadList::gatherRefusalForSheet(const QString& address, const QString& reasons)
{
    // Refusals that come in a burst (a sender's flood) share one sheet. A line holds the
    // address as the log names it (no login or query, which may be secret), shortened in its
    // middle when it is long, and the reasons.
    constexpr qsizetype shown = 160;
    const QString safe = LogText::address(address);
    const QString named =
        safe.size() <= shown ? safe : safe.left(shown / 2) + u'…' + safe.right(shown / 2 - 1);
    QString line = QString(reasons).trimmed().replace(u'\n', QStringLiteral(", "));
    if (!named.isEmpty())
        line = named + QStringLiteral(": ") + line;
    m_refusalSheet.add(line, reasons);
}
