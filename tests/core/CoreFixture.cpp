/*
 * Builds a DownloadList on a settings file in a temporary folder and records its signals and
 * answers so that tests can compare them. Construction writes the file, opens the store and then
 * makes the list; start() is separate, so nothing is restored before a test asks for it.
 * Submissions are counted as they go out and their answers collected as they come in, and
 * allAnswered() runs the event loop until the two match.
 */
#include "CoreFixture.h"

#include "common/HandOffProtocol.h"
#include "tests/fixtures/SettingsFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

CoreFixture::CoreFixture(const QVariantMap& storedSettings)
{
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    // The file has to exist before the store is opened on its path, or the list would not see the
    // given settings.
    writeSettingsFile(path, storedSettings);
    store = std::make_unique<SettingsStore>(path);
    list = std::make_unique<DownloadList>(*store);
    // The list is also the context object, so the connections end with it. The handlers capture
    // this, so a fixture must stay where it was built.
    QObject::connect(list.get(), &DownloadList::noticeRequested, list.get(),
                     [this](const QString& title, const std::optional<QString>& subtitle,
                            const std::optional<QString>& text) {
                         notices.append({title, subtitle, text});
                     });
    QObject::connect(list.get(), &DownloadList::sheetRequested, list.get(),
                     [this](const QString& title, const QString& text) {
                         sheets.append({title, text});
                     });
    QObject::connect(list.get(), &DownloadList::bellRequested, list.get(), [this] { ++bells; });
    QObject::connect(list.get(), &DownloadList::downloadsRequested, list.get(),
                     [this] { ++downloadsRequests; });
}

void CoreFixture::start()
{
    // Restoring comes between the two observe calls. Restarted keeps the same order but leaves out
    // the last one.
    list->observeStateChanges();
    list->restoreSavedList();
    list->observeOutcomes();
}

QVariantList CoreFixture::savedOnDisk() const
{
    // Reading goes through a second store on the same file, so writes still under way have to
    // finish first. A missing key and an empty list both come back as an empty list.
    store->waitForWrites();
    const SettingsStore disk(dir.filePath(QStringLiteral("settings.json")));
    return disk.array(DownloadList::savedListKey()).value_or(QVariantList());
}

DownloadList::Intake CoreFixture::submit(const QString& url, const QString& folder,
                                         const QString& file, const QString& autoStart)
{
    using namespace HandOffProtocol;
    // Counted before the call, because a refusal can be answered while submit is still running.
    ++submitted;
    return list->submit({{urlKey(), url},
                         {folderKey(), folder},
                         {fileKey(), file},
                         {cookieKey(), noneValue()},
                         {autoStartKey(), autoStart}},
                        [this](bool accepted, const QString& reason) {
                            answers.append({accepted, reason});
                        });
}

bool CoreFixture::allAnswered() const
{
    QDeadlineTimer deadline(10000);
    // Answers arrive through the event loop, so it is run in steps of at most 20 ms, for up to 10
    // seconds. With no submissions the result is true at once.
    while (answers.size() < submitted && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return answers.size() == submitted;
}

// It does not wait for the writes of the running fixture, so it sees only what has reached the
// disk by now. The folder belongs to the running fixture, which must outlive it.
CoreFixture::Restarted::Restarted(const CoreFixture& running)
    : store(running.dir.filePath(QStringLiteral("settings.json")))
    , list(store)
{
    list.observeStateChanges();
    list.restoreSavedList();
}

QVariantMap savedItem(const QString& url, const QString& localFile, quint32 state)
{
    return {{QStringLiteral("url"), url},
            {QStringLiteral("localFile"), localFile},
            {QStringLiteral("size"), QVariant::fromValue(quint64(0))},
            {QStringLiteral("state"), QVariant::fromValue(state)}};
}
