#include "app/controller/WindowLayout.h"

#include "app/controller/AppController.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/ViewSysStat.h"
#include "common/Identity.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {
std::unique_ptr<QWidget> window(const QString& title, const char* name)
{
    auto widget = std::make_unique<QWidget>();
    widget->setWindowTitle(title);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
} // namespace

WindowLayout::WindowLayout()
    : m_downloads(std::make_unique<DownloadsWindow>())
    , m_sysStat(std::make_unique<ViewSysStat>())
{
    buildPreferences();
    buildLogin();
    buildWeb();
    buildAbout();
    buildReleaseNotes();
}

WindowLayout::~WindowLayout() = default;

void WindowLayout::buildPreferences()
{
    m_preferences = window(QObject::tr("Preferences"), "preferencesWindow");
    auto* tabs = new QTabWidget(m_preferences.get());
    tabs->setObjectName(QStringLiteral("preferencesTabs"));
    auto* general = new QWidget;
    auto* form = new QFormLayout(general);
    auto* folder = new QLineEdit;
    folder->setObjectName(QStringLiteral("folderPreferences"));
    auto* agents = new QComboBox;
    agents->setObjectName(QStringLiteral("userAgentPreferences"));
    agents->setEditable(true);
    form->addRow(QObject::tr("Download folder:"), folder);
    form->addRow(QObject::tr("User agent:"), agents);
    tabs->addTab(general, QObject::tr("General"));
    (new QVBoxLayout(m_preferences.get()))->addWidget(tabs);
}

void WindowLayout::buildLogin()
{
    auto dialog = std::make_unique<QDialog>(m_downloads.get());
    dialog->setWindowTitle(QObject::tr("Login"));
    dialog->setObjectName(QStringLiteral("loginWindow"));
    auto* form = new QFormLayout(dialog.get());
    auto* host = new QLabel;
    host->setObjectName(QStringLiteral("loginFile"));
    host->setTextFormat(Qt::PlainText);
    auto* user = new QLineEdit;
    user->setObjectName(QStringLiteral("loginUser"));
    auto* password = new QLineEdit;
    password->setObjectName(QStringLiteral("loginPass"));
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QObject::tr("Server:"), host);
    form->addRow(QObject::tr("User:"), user);
    form->addRow(QObject::tr("Password:"), password);
    m_login = std::move(dialog);
}

void WindowLayout::buildWeb()
{
    m_web = window(QObject::tr("Web page"), "webWindow");
    m_web->resize(900, 640);
    auto* layout = new QVBoxLayout(m_web.get());
    auto* file = new QLineEdit;
    file->setObjectName(QStringLiteral("webLocalFile"));
    layout->addWidget(file);
}

QWebEngineView* WindowLayout::webView()
{
    // The web engine starts processes of its own; it is started only when a page is shown.
    auto* view = m_web->findChild<QWebEngineView*>();
    if (!view) {
        view = new QWebEngineView(m_web.get());
        view->setObjectName(QStringLiteral("webView"));
        m_web->layout()->addWidget(view);
    }
    return view;
}

void WindowLayout::buildAbout()
{
    m_about = window(QObject::tr("About %1").arg(Identity::displayName()), "aboutWindow");
    auto* layout = new QVBoxLayout(m_about.get());
    auto* name = new QLabel(Identity::displayName());
    name->setTextFormat(Qt::PlainText);
    layout->addWidget(name);
}

void WindowLayout::buildReleaseNotes()
{
    m_releaseNotes = window(QObject::tr("Release Notes"), "releaseNotesWindow");
    m_releaseNotes->resize(560, 420);
}

void WindowLayout::buildMenus(AppController& controller)
{
    auto* app = m_downloads->menuBar()->addMenu(Identity::displayName());
    auto* window = m_downloads->menuBar()->addMenu(QObject::tr("&Window"));
    auto* trayMenu = new QMenu(m_sysStat.get());
    m_sysStat->ibMenu = trayMenu;

    auto addBoth = [&](QMenu* menu, const QString& text, auto slot) {
        for (QMenu* target : {menu, trayMenu}) {
            QAction* action = target->addAction(text);
            QObject::connect(action, &QAction::triggered, &controller, slot);
        }
    };
    addBoth(window, QObject::tr("Downloads"), [&controller] { controller.menuDownloads(); });
    QAction* install = app->addAction(QObject::tr("Install"));
    install->setObjectName(QStringLiteral("menuInstall"));
    controller.menuInstall = install;
    QObject::connect(install, &QAction::triggered, &controller,
                     [&controller] { controller.menuInstallFirefoxVornakel(); });
    trayMenu->addAction(install);
    trayMenu->addSeparator();
    QAction* quit = app->addAction(QObject::tr("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, &controller, [&controller] { controller.menuQuit(); });
    trayMenu->addAction(quit);
}

void WindowLayout::connect(AppController& controller)
{
    controller.ibWinDownload = m_downloads.get();
    controller.ibTable = m_downloads->table();
    controller.ibBottomText = m_downloads->bottomText();
    controller.ibStart = m_downloads->startAction();
    controller.ibPause = m_downloads->pauseAction();
    controller.ibStop = m_downloads->stopAction();
    controller.ibEdit = m_downloads->editAction();
    controller.ibRemove = m_downloads->removeAction();
    controller.ibWinPreferences = m_preferences.get();
    controller.ibUserAgentPreferences =
        m_preferences->findChild<QComboBox*>(QStringLiteral("userAgentPreferences"));
    controller.ibWinLogin = m_login.get();
    controller.ibLoginFile = m_login->findChild<QLabel*>(QStringLiteral("loginFile"));
    controller.ibWinWeb = m_web.get();
    controller.ibWinAbout = m_about.get();
    controller.ibWinReleaseNotes = m_releaseNotes.get();
    controller.ibSysStat = m_sysStat.get();
    controller.loadInWebView = [this](const QString& url) { webView()->load(QUrl(url)); };
    buildMenus(controller);
}
