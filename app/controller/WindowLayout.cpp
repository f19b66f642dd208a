#include "app/controller/WindowLayout.h"

#include "app/controller/About.h"
#include "app/controller/AppController.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/LoginWindow.h"
#include "app/controller/PreferencesWindow.h"
#include "app/controller/ReleaseNotes.h"
#include "app/controller/TabResize.h"
#include "app/controller/ViewSysStat.h"
#include "app/controller/WebWindow.h"
#include "common/Identity.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

// The login window and the indicator are held by a unique_ptr and also have a Qt parent inside the
// downloads window. Members are destroyed in reverse order of declaration, so both go before
// m_downloads and leave their parent's child list; declared ahead of it, they would be deleted
// twice.
WindowLayout::WindowLayout()
    : m_downloads(std::make_unique<DownloadsWindow>())
    , m_preferences(std::make_unique<PreferencesWindow>())
    , m_login(std::make_unique<LoginWindow>(m_downloads.get()))
    , m_web(std::make_unique<WebWindow>())
    , m_about(std::make_unique<About>())
    , m_releaseNotes(std::make_unique<ReleaseNotes>())
    , m_sysStat(std::make_unique<ViewSysStat>())
{
    // The indicator also stands in the downloads window, for desktops without a tray.
    m_downloads->statusBar()->addPermanentWidget(m_sysStat.get());

    // menuInstall stays null here; buildMenus sets it.
    WindowElements& e = m_elements;
    e.ibWinDownload = m_downloads.get();
    e.ibTable = m_downloads->table();
    e.ibBottomText = m_downloads->bottomText();
    e.ibStart = m_downloads->startAction();
    e.ibPause = m_downloads->pauseAction();
    e.ibStop = m_downloads->stopAction();
    e.ibEdit = m_downloads->editAction();
    e.ibRemove = m_downloads->removeAction();
    e.ibWinPreferences = m_preferences.get();
    e.ibTabPreferences = m_preferences->tabs();
    e.ibFolderPreferences = m_preferences->folderField();
    e.ibUserAgentPreferences = m_preferences->userAgentBox();
    e.ibWinLogin = m_login.get();
    e.ibLoginFile = m_login->hostLabel();
    e.ibLoginUser = m_login->userField();
    e.ibLoginPass = m_login->passwordField();
    e.ibWinWeb = m_web.get();
    e.ibWinAbout = m_about.get();
    e.ibWinReleaseNotes = m_releaseNotes.get();
    e.ibSysStat = m_sysStat.get();
}

// Defined here because the header only forward-declares the window classes, and unique_ptr needs
// their complete types to delete them.
WindowLayout::~WindowLayout() = default;

void WindowLayout::connectPreferences(AppController& controller)
{
    m_preferences->bind(controller.user());
    // Pairs each page's action with the controller method it triggers; a further page needs a row
    // here.
    const std::pair<PreferencesWindow::Page, void (AppController::*)()> pages[] = {
        {PreferencesWindow::General, &AppController::preferenceGeneral},
        {PreferencesWindow::Downloads, &AppController::preferenceDownloads},
        {PreferencesWindow::Notifications, &AppController::preferenceNotifications}};
    for (const auto& [page, command] : pages)
        QObject::connect(m_preferences->pageAction(page), &QAction::triggered, &controller,
                         command);
    QObject::connect(m_preferences->chooseFolderButton(), &QPushButton::clicked, &controller,
                     &AppController::preferenceChooseFolder);
}

void WindowLayout::buildMenus(AppController& controller)
{
    auto* app = m_downloads->menuBar()->addMenu(Identity::displayName());
    app->addAction(m_downloads->newDownloadAction());
    app->addSeparator();
    auto* window = m_downloads->menuBar()->addMenu(tr("&Window"));
    auto* trayMenu = new QMenu(m_sysStat.get());
    m_sysStat->ibMenu = trayMenu;

    auto addBoth = [&](QMenu* menu, const QString& text, auto slot) {
        for (QMenu* target : {menu, trayMenu}) {
            QAction* action = target->addAction(text);
            QObject::connect(action, &QAction::triggered, &controller, slot);
        }
    };
    addBoth(window, tr("&Downloads"), [&controller] { controller.menuDownloads(); });
    addBoth(window, tr("&Preferences…"), [&controller] { controller.menuPreferences(); });
    addBoth(window, tr("&About %1").arg(Identity::displayName()),
            [&controller] { controller.menuAbout(); });
    addBoth(window, tr("&Release Notes"), [&controller] { controller.menuReleaseNotes(); });
    trayMenu->addSeparator();
    // The indicator's file count and speed change colour while its menu is open.
    QObject::connect(trayMenu, &QMenu::aboutToShow, m_sysStat.get(), &ViewSysStat::menuWillOpen);
    QObject::connect(trayMenu, &QMenu::aboutToHide, m_sysStat.get(), &ViewSysStat::menuDidClose);
    QAction* install = app->addAction(tr("Install"));
    install->setObjectName(QStringLiteral("menuInstall"));
    m_elements.menuInstall = install;
    QObject::connect(install, &QAction::triggered, &controller,
                     [&controller] { controller.menuInstallFirefoxVornakel(); });
    trayMenu->addAction(install);
    for (QMenu* menu : {app, trayMenu})
        QObject::connect(menu, &QMenu::aboutToShow, &controller,
                         [&controller] { controller.refreshInstallMenuTitle(); });
    trayMenu->addSeparator();
    QAction* quit = app->addAction(tr("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, &controller,
                     [&controller] { controller.menuQuit(); });
    trayMenu->addAction(quit);
}

// To be called once: a second call would add the menus again and connect the commands twice, so
// that one click ran them two times.
void WindowLayout::connectController(AppController& controller)
{
    // Comes before the elements are handed over, so that the controller finds menuInstall set.
    buildMenus(controller);
    controller.connectWindowElements(m_elements);
    connectPreferences(controller);
    // Without a bundle the About and Release Notes windows still exist and their menu entries are
    // connected, but awakeFromNib is not run on them.
    if (controller.bundle()) {
        m_about->awakeFromNib(*controller.bundle());
        m_releaseNotes->awakeFromNib(*controller.bundle(), controller.user());
    }
    connectDownloads(controller);
}
