/*
 * Brings the controller to life and ends it. connectWindowElements must come first, since
 * awakeFromNib works on the window pointers it copies; awakeFromNib then gives defaults, connects
 * the list, restores it, fills the windows and starts the one-second tick. Window moves pass
 * through a short timer before the frame is saved. Both ways of quitting, the menu and the list's
 * automatic quit, meet in terminateApplication, which saves the list before it ends the program.
 */
#include "app/controller/AppController.h"
#include "app/controller/DownloadListModel.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/PreferencesWindow.h"
#include "app/controller/ReleaseNotes.h"
#include "app/controller/ViewSysStat.h"
#include "app/controller/core/SettingsTable.h"
#include "app/download/DMFileNotifications.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTableView>

namespace {
// The window's position and size as text.
QString frameText(const QWidget* window)
{
    // The geometry is binary; Base64 makes it plain ASCII that a text setting can hold.
    // awakeFromNib decodes it the same way.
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
        // Installed on the application, the filter sees the events of every object in it, so the
        // widget test must come before the cast. Child widgets move and resize too, and are left
        // out by isWindow().
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            m_changed();
        // The event is only watched; returning true would keep it from its receiver.
        return false;
    }

private:
    std::function<void()> m_changed;
};
} // namespace

// Members are initialized in the order the class declares them, so m_services must stand before
// m_browser, and m_list before m_model. The bundle is read from m_services because the parameter
// has been moved from.
AppController::AppController(SettingsStore& user, ControllerServices services, QObject* parent)
    : QObject(parent)
    , m_user(user)
    , m_services(std::move(services))
    , m_list(user)
    , m_model(new DownloadListModel(m_list.items(), this))
    , m_browser(m_browserAlerts, BrowserIntegration::Lookups::of(m_services.bundle))
{}

AppController::~AppController()
{
    // The registered handlers capture this, so none may stay in the center once the controller is
    // gone.
    for (const auto id : std::as_const(m_observers))
        NotificationCenter::defaultCenter().removeObserver(id);
}

void AppController::connectWindowElements(const WindowElements& elements)
{
    // Assigns just the WindowElements base of the controller; its other members keep their values.
    static_cast<WindowElements&>(*this) = elements;
}

void AppController::awakeFromNib()
{
    // Defaults come before the geometry is read: on a first run the frame setting then already
    // holds the window's own layout.
    giveDefaults();
    if (ibWinDownload)
        ibWinDownload->restoreGeometry(
            QByteArray::fromBase64(settings().frame.read(m_user).toLatin1()));

    // Receivers are connected before restoreSavedList, so that what the list reports while
    // restoring finds them in place.
    m_list.observeStateChanges();
    connectList();
    observe(NotificationDMFileLogin(), &AppController::notificationDMFileLogin);
    observe(NotificationDMFileWeb(), &AppController::notificationDMFileWeb);
    // Saving the frame on every move event would write the settings many times a second
    // while the user drags; the last position of a burst is what matters.
    m_frameSaver = new QTimer(this);
    m_frameSaver->setSingleShot(true);
    // Each start() begins the interval anew: moves at 0, 100 and 200 ms give a single save at 450
    // ms.
    m_frameSaver->setInterval(250);
    connect(m_frameSaver, &QTimer::timeout, this, &AppController::notificationDownloadResizeOrMove);
    // A move of any window of the application starts the timer, though only the downloads window's
    // frame is saved.
    qApp->installEventFilter(new WindowFrameWatcher([this] { m_frameSaver->start(); }, this));

    m_list.restoreSavedList();
    fillUserAgents();
    createStatusItem();
    configureTable();

    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &AppController::timerUpdateTableView);
    m_timer->start();

    // Nothing is offered until a selection or state change lets the toolbar handler enable what
    // fits the item.
    for (QAction* action :
         {ibStart.data(), ibPause.data(), ibStop.data(), ibEdit.data(), ibRemove.data()}) {
        if (action)
            action->setEnabled(false);
    }
    refreshInstallMenuTitle();
    showReleaseNotesWhenDue();

    // Submissions are accepted only now, when the saved list is back and the table is set up.
    if (m_services.observeSubmissions)
        m_services.observeSubmissions([this](const QMap<QString, QString>& record,
                                             const ControllerServices::SubmissionAnswer& answer) {
            notificationSubmit(record, answer);
        });

    if (ibTable) {
        // setModel gives the table a new selection model, so this connection has to follow
        // configureTable. The signal is passed on as the controller's own, without its arguments.
        connect(ibTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &AppController::selectionChanged);
    }
    m_list.observeOutcomes();

    // Comes last, once submissions and outcomes are being observed.
    if (m_services.announceReady)
        m_services.announceReady();
}

void AppController::giveDefaults()
{
    // The frame's default is where the window layout placed the window.
    if (!m_user.contains(settings().frame.key()) && ibWinDownload)
        settings().frame.write(m_user, frameText(ibWinDownload));
    settings().giveDefaults(m_user);
    saveSettings(m_user);
}

// What the list asks of the windows.
void AppController::connectList()
{
    connect(&m_list, &DownloadList::stateChanging, this,
            &AppController::notificationDMFileStateChanging);
    // An ended item is treated like a new selection, which makes the toolbar read the item states
    // again.
    connect(&m_list, &DownloadList::itemEnded, this, &AppController::selectionChanged);
    connect(&m_list, &DownloadList::noticeRequested, this, &AppController::userNotificationTitle);
    connect(&m_list, &DownloadList::bellRequested, this, &AppController::playBell);
    connect(&m_list, &DownloadList::sheetRequested, this, &AppController::showCriticalSheet);
    connect(&m_list, &DownloadList::downloadsRequested, this, &AppController::menuDownloads);
    connect(&m_list, &DownloadList::automaticQuitDue, this, [this] {
        // Asked again here because a prompt may have opened between the request to quit and the
        // moment it falls due.
        if (!promptOpen())
            terminateApplication();
    });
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
    // Entries are appended to what the box already holds, so a second call would list them twice.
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
    if (trayAvailable())
        statusItem->show();
}

void AppController::configureTable()
{
    if (!ibTable)
        return;
    // The model has to be set before configureListView, which reads the column titles from it and
    // sizes the header sections.
    ibTable->setModel(m_model);
    ibTable->setSelectionMode(QAbstractItemView::SingleSelection);
    ibTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ibTable->horizontalHeader()->setSectionsMovable(false);
    configureListView();
}

bool AppController::trayAvailable() const
{
    // A supplied service decides in place of Qt's own check.
    return m_services.trayAvailable ? m_services.trayAvailable()
                                    : QSystemTrayIcon::isSystemTrayAvailable();
}

void AppController::showReleaseNotesWhenDue()
{
    const auto& bundle = m_services.bundle;
    const QString version =
        bundle ? bundle->infoValue(QStringLiteral("CFBundleShortVersionString")).toString()
               : QString();
    // Any difference counts, so going back to an older version makes the notes due as well.
    const bool due = settings().releaseNotes.read(m_user) != version;
    // Without a tray the downloads window is the application: it is never hidden at start, and
    // the release notes, when due, stand on top of it.
    if (!trayAvailable()) {
        menuDownloads();
        if (due) {
            ibWinReleaseNotes->show();
            ibWinReleaseNotes->raise();
            ibWinReleaseNotes->activateWindow();
        }
        return;
    }
    if (due)
        showMainWindow(ibWinReleaseNotes);
}

void AppController::observe(const QString& name,
                            void (AppController::*handler)(const Notification&))
{
    // The returned id is kept, as the destructor needs it to remove the handler.
    m_observers.append(NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [this, handler](const Notification& n) { (this->*handler)(n); }));
}

void AppController::notificationDownloadResizeOrMove()
{
    if (!ibWinDownload)
        return;
    settings().frame.write(m_user, frameText(ibWinDownload));
    // On the store's writer: the file holds the list too, which may be long.
    m_list.saveListInBackground();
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
    const BrowserIntegration::InstallReport report = m_browser.installOrUninstall();
    switch (report.outcome) {
    case BrowserIntegration::InstallOutcome::Installed:
        setInstallMenuTitle(true);
        break;
    case BrowserIntegration::InstallOutcome::Uninstalled:
        setInstallMenuTitle(false);
        break;
    case BrowserIntegration::InstallOutcome::PartlyChanged:
        // A partial change does not tell which state resulted, so the integration is asked anew.
        refreshInstallMenuTitle();
        break;
    case BrowserIntegration::InstallOutcome::Unchanged:
        break;
    }
    // Independent of the outcome: guidance can accompany an unchanged installation too. The box is
    // opened without waiting for the user and deletes itself on closing.
    if (!report.guidance.isEmpty()) {
        auto* box = new QMessageBox(QMessageBox::Information, tr("Browser extension"),
                                    report.guidance, QMessageBox::Ok, ibWinDownload);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("extensionGuidance"));
        box->open();
    }
}

void AppController::refreshInstallMenuTitle()
{
    setInstallMenuTitle(m_browser.isInstalled());
}

// The title says what the next run of the command does.
void AppController::setInstallMenuTitle(bool installed)
{
    if (menuInstall)
        menuInstall->setText(installed ? tr("Uninstall") : tr("Install"));
}

void AppController::terminateApplication()
{
    // What changed since the last tick (a download stopped a moment ago) is kept too.
    m_list.saveListNow();
    // A supplied service replaces the plain exit from Qt's event loop.
    if (m_services.terminate)
        m_services.terminate();
    else
        QApplication::exit(0);
}
