/*
 * Builds an AppController on the real window layout, replaces the desktop's services with
 * recorders and lets tests run it step by step. The constructor writes the settings file, opens
 * the store on it, fills in the services and connects controller and windows; start() then runs
 * the start-up. After that a test calls the ticks itself, hands in downloads through the stored
 * submission handler and reads the recorded events, notices and sounds.
 */
#include "ControllerFixture.h"

#include "app/controller/DownloadsWindow.h"
#include "tests/fixtures/SettingsFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

ControllerFixture::ControllerFixture(const QVariantMap& storedSettings)
{
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    // Written before the store is opened on the path, so the start-up finds these values as if an
    // earlier run had left them.
    writeSettingsFile(path, storedSettings);
    store = std::make_unique<SettingsStore>(path);

    ControllerServices services;
    services.bundle = Bundle(QStringLiteral(VORNAKEL_BUNDLE_DIR));
    services.deliverNotice = [this](const QString& title, const std::optional<QString>& subtitle,
                                    const std::optional<QString>& text) {
        notices.append({title, subtitle, text});
    };
    services.playSound = [this](const QString& file) { sounds.append(file); };
    // The verdict is set before the call returns, so a test needs no waiting. probeVerdict is read
    // at each probe and can be changed between two ticks.
    services.checkInternet = [this](std::shared_ptr<std::atomic<bool>> verdict, bool) {
        events.append(QStringLiteral("probe"));
        *verdict = probeVerdict;
    };
    // submit() calls the handler kept here, so a test can submit only after the controller has
    // asked to observe.
    services.observeSubmissions = [this](ControllerServices::SubmissionHandler handler) {
        events.append(QStringLiteral("observe"));
        submissions = std::move(handler);
    };
    services.announceReady = [this] { events.append(QStringLiteral("ready")); };
    services.terminate = [this] { events.append(QStringLiteral("terminate")); };
    services.openFile = [this](const QString& file) {
        events.append(QStringLiteral("open ") + file);
        return desktopAnswers;
    };
    services.trayAvailable = [this] { return trayAvailable; };
    services.revealFile = [this](const QString& file) {
        events.append(QStringLiteral("reveal ") + file);
        return desktopAnswers;
    };

    layout = std::make_unique<WindowLayout>();
    controller = std::make_unique<AppController>(*store, std::move(services));
    layout->connectController(*controller);
    // Shown by hand before start(), which lets tests see whether the start-up hides the window or
    // leaves it.
    layout->downloadsWindow()->show();
}

// Explicit, because the members declared after the controller, such as events, would otherwise be
// destroyed before it, while its services still write to them. The layout follows the controller
// that works on its windows.
ControllerFixture::~ControllerFixture()
{
    controller.reset();
    layout.reset();
}

void ControllerFixture::start()
{
    controller->awakeFromNib();
    controller->timer()->stop();
}

// Opens a second store on the same file, so a test compares what was written and not what the
// first store holds in memory.
SettingsStore ControllerFixture::reread() const
{
    store->waitForWrites();
    return SettingsStore(dir.filePath(QStringLiteral("settings.json")));
}

// Events are processed in slices of at most 20 ms until the answer arrives or ten seconds are
// over. An answer given within submit() skips the loop, and no answer at all counts as not taken.
bool ControllerFixture::submitAndWait(const QMap<QString, QString>& record)
{
    std::optional<bool> taken;
    submit(record, [&taken](bool accepted, const QString&) { taken = accepted; });
    QDeadlineTimer deadline(10000);
    while (!taken && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return taken.value_or(false);
}
