#include "app/controller/AppController.h"
#include "app/controller/DownloadListModel.h"
#include "app/controller/SettingsKeys.h"
#include "app/controller/ViewSysStat.h"
#include "app/download/DMFileNotifications.h"
#include "platform/Bundle.h"
#include "platform/NamedException.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSystemTrayIcon>

#include <syslog.h>

namespace {
const QString defaultUserAgentText =
    QStringLiteral("Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:26.0) Gecko/20100101 Firefox/27.0");

// The window's position and size as text.
QString frameText(const QWidget* window)
{
    return QString::fromLatin1(window->saveGeometry().toBase64());
}

// Moves and resizes of any top-level window of the application.
class WindowFrameWatcher : public QObject {
public:
    WindowFrameWatcher(std::function<void()> changed, QObject* parent)
        : QObject(parent)
        , m_changed(std::move(changed))
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            m_changed();
        return false;
    }

private:
    std::function<void()> m_changed;
};
} // namespace

AppController::AppController(SettingsStore& user, ControllerServices services, QObject* parent)
    : QObject(parent)
    , m_user(user)
    , m_services(std::move(services))
    , m_model(new DownloadListModel(m_listOfDMFile, this))
    , m_browser(m_browserAlerts, *this)
{}

AppController::~AppController()
{
    for (const auto id : m_observers)
        NotificationCenter::defaultCenter().removeObserver(id);
    for (const auto& item : m_listOfDMFile)
        item->stop();
}

void AppController::awakeFromNib()
{
    giveDefaults();
    if (ibWinDownload) {
        const QString frame = m_user.string(SettingsKeys::frame).value_or(QString());
        ibWinDownload->restoreGeometry(QByteArray::fromBase64(frame.toLatin1()));
    }

    observe(NotificationDMFileChangeState, &AppController::notificationDMFileChangeState);
    observe(NotificationDMFileLogin, &AppController::notificationDMFileLogin);
    observe(NotificationDMFileWeb, &AppController::notificationDMFileWeb);
    // Saving the frame on every move event would write the settings many times a second
    // while the user drags; the last position of a burst is what matters.
    m_frameSaver = new QTimer(this);
    m_frameSaver->setSingleShot(true);
    m_frameSaver->setInterval(250);
    connect(m_frameSaver, &QTimer::timeout, this, &AppController::notificationDownloadResizeOrMove);
    qApp->installEventFilter(new WindowFrameWatcher([this] { m_frameSaver->start(); }, this));

    restoreSavedList();
    fillUserAgents();
    createStatusItem();
    configureTable();

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &AppController::timerUpdateTableView);
    m_timer->start();

    for (QAction* action :
         {ibStart.data(), ibPause.data(), ibStop.data(), ibEdit.data(), ibRemove.data()}) {
        if (action)
            action->setEnabled(false);
    }
    setInstallMenuTitle(m_browser.checkInstallAlert(false) ? tr("Uninstall") : tr("Install"));
    showReleaseNotesWhenDue();

    if (m_services.observeSubmissions)
        m_services.observeSubmissions(
            [this](const QMap<QString, QString>& record) { notificationSubmit(record); });

    if (ibTable) {
        connect(ibTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &AppController::selectionChanged);
    }
    observe(NotificationDMFileBegin, &AppController::notificationDMFileBegin);
    observe(NotificationDMFileFinish, &AppController::notificationDMFileFinish);
    observe(NotificationDMFileAbort, &AppController::notificationDMFileAbort);

    if (m_services.announceReady)
        m_services.announceReady();
}

void AppController::giveDefaults()
{
    auto giveText = [this](const QString& key, const QString& value) {
        if (!m_user.string(key))
            m_user.setValue(key, value);
    };
    auto give = [this](const QString& key, const QVariant& value) {
        if (!m_user.contains(key))
            m_user.setValue(key, value);
    };
    giveText(SettingsKeys::defaultTargetFolder, QStringLiteral("~/Downloads"));
    giveText(SettingsKeys::defaultUserAgent, defaultUserAgentText);
    give(SettingsKeys::maxDownloads, 0);
    give(SettingsKeys::queueFiles, false);
    give(SettingsKeys::removeDownloadedFiles, false);
    give(SettingsKeys::exitApplicationIfNoFile, false);
    give(SettingsKeys::autoStart, true);
    give(SettingsKeys::autoDeleteFailed, true);
    give(SettingsKeys::autoOverwriteFile, false);
    give(SettingsKeys::autoSelectFile, true);
    give(SettingsKeys::notificationStart, false);
    give(SettingsKeys::notificationDone, true);
    give(SettingsKeys::notificationStop, false);
    give(SettingsKeys::notificationError, true);
    give(SettingsKeys::frame, ibWinDownload ? frameText(ibWinDownload) : QString());
    give(SettingsKeys::releaseNotes, QString());
    if (!m_user.flush())
        syslog(LOG_ERR, "%s", qPrintable(m_user.errorString()));
}

void AppController::restoreSavedList()
{
    const auto saved = m_user.array(SettingsKeys::files);
    if (!saved)
        return;
    m_listOfDMFile.reserve(saved->size());
    for (const QVariant& entry : *saved) {
        std::shared_ptr<DMFile> item;
        try {
            item = DMFile::fileWithDictionary(entry.toMap());
        } catch (const NamedException& e) {
            const QByteArray content = QJsonDocument(QJsonObject::fromVariantMap(entry.toMap()))
                                           .toJson(QJsonDocument::Compact);
            syslog(LOG_WARNING, "Saved download skipped (%s): %s", e.what(), content.constData());
            continue;
        }
        m_listOfDMFile.append(item);
        item->countBytesOnDisk();
        if (item->state() == DMFileStateDownloading || item->state() == DMFileStateOpening) {
            try {
                item->start();
            } catch (const NamedException& e) {
                syslog(LOG_WARNING, "Saved download %s not restarted: %s", qPrintable(item->url()),
                       e.what());
            }
        }
    }
}

void AppController::fillUserAgents()
{
    if (!ibUserAgentPreferences)
        return;
    const auto& bundle = m_services.bundle;
    const auto path =
        bundle ? bundle->pathForResource(QStringLiteral("useragents"), QStringLiteral("plist"))
               : std::nullopt;
    if (!path)
        return;
    const auto agents = readPropertyList(*path);
    if (!agents)
        return;
    for (const QVariant& agent : agents->toList())
        ibUserAgentPreferences->addItem(agent.toString());
}

void AppController::createStatusItem()
{
    if (!ibSysStat)
        return;
    auto* statusItem = new QSystemTrayIcon(this);
    if (ibSysStat->ibMenu)
        statusItem->setContextMenu(ibSysStat->ibMenu);
    ibSysStat->setStatusItem(statusItem);
    if (m_services.bundle)
        ibSysStat->setResourcesPath(m_services.bundle->resourcesPath());
    ibSysStat->setIconName(QStringLiteral("Icon Gray"));
    if (QSystemTrayIcon::isSystemTrayAvailable())
        statusItem->show();
}

void AppController::configureTable()
{
    if (!ibTable)
        return;
    ibTable->setModel(m_model);
    ibTable->setSelectionMode(QAbstractItemView::SingleSelection);
    ibTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ibTable->horizontalHeader()->setSectionsMovable(false);
    configureListView();
}

void AppController::showReleaseNotesWhenDue()
{
    const auto& bundle = m_services.bundle;
    const QString version =
        bundle ? bundle->infoValue(QStringLiteral("CFBundleShortVersionString")).toString()
               : QString();
    if (m_user.string(SettingsKeys::releaseNotes).value_or(QString()) == version)
        return;
    showMainWindow(ibWinReleaseNotes);
}

void AppController::observe(const QString& name,
                            void (AppController::*handler)(const Notification&))
{
    m_observers.append(NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [this, handler](const Notification& n) { (this->*handler)(n); }));
}

void AppController::notificationDownloadResizeOrMove()
{
    if (!ibWinDownload)
        return;
    m_user.setValue(SettingsKeys::frame, frameText(ibWinDownload));
    m_user.flush();
}

void AppController::menuDownloads()
{
    showMainWindow(ibWinDownload);
}

void AppController::menuQuit()
{
    terminateApplication();
}

void AppController::menuInstallFirefoxVornakel()
{
    m_browser.menuInstallFirefoxVornakel();
}

void AppController::setInstallMenuTitle(const QString& title)
{
    if (menuInstall)
        menuInstall->setText(title);
}

void AppController::terminateApplication()
{
    // What changed since the last tick (a download stopped a moment ago) is kept too.
    saveListNow();
    if (m_services.terminate)
        m_services.terminate();
    else
        QApplication::exit(0);
}
