#include "app/controller/WindowLayout.h"

#include "app/controller/About.h"
#include "app/controller/AppController.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/PreferencesWindow.h"
#include "app/controller/ReleaseNotes.h"
#include "app/controller/TabResize.h"
#include "app/controller/ViewSysStat.h"
#include "app/controller/WebCookieJar.h"
#include "common/Identity.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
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
    , m_preferences(std::make_unique<PreferencesWindow>())
    , m_about(std::make_unique<About>())
    , m_releaseNotes(std::make_unique<ReleaseNotes>())
    , m_sysStat(std::make_unique<ViewSysStat>())
{
    // The indicator also stands in the downloads window, for desktops without a tray.
    m_downloads->statusBar()->addPermanentWidget(m_sysStat.get());
    buildLogin();
    buildWeb();
}

WindowLayout::~WindowLayout() = default;

void WindowLayout::buildLogin()
{
    auto dialog = std::make_unique<QDialog>(m_downloads.get());
    dialog->setWindowTitle(QObject::tr("Login"));
    dialog->setObjectName(QStringLiteral("loginWindow"));
    dialog->setMinimumWidth(380);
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
    auto* buttons = new QDialogButtonBox;
    buttons->setObjectName(QStringLiteral("loginButtons"));
    QPushButton* ok = buttons->addButton(QObject::tr("Log In"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("loginOk"));
    ok->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("loginCancel"));
    form->addRow(buttons);
    m_login = std::move(dialog);
}

void WindowLayout::buildWeb()
{
    m_web = window(QObject::tr("Web page"), "webWindow");
    m_web->resize(900, 640);
    auto* layout = new QVBoxLayout(m_web.get());
    auto* hint = new QLabel(QObject::tr("The server sent this page instead of the file. Sign in "
                                        "or confirm on the page if it asks you to, then retry "
                                        "the download."));
    hint->setObjectName(QStringLiteral("webHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* bar = new QHBoxLayout;
    auto* file = new QLineEdit;
    file->setObjectName(QStringLiteral("webLocalFile"));
    file->setReadOnly(true);
    file->setPlaceholderText(QObject::tr("Page address"));
    bar->addWidget(file, 1);
    auto* cancel = new QPushButton(QObject::tr("Cancel"));
    cancel->setObjectName(QStringLiteral("webCancel"));
    bar->addWidget(cancel);
    auto* retry = new QPushButton(QObject::tr("Retry Download"));
    retry->setObjectName(QStringLiteral("webRetry"));
    retry->setDefault(true);
    bar->addWidget(retry);
    layout->addLayout(bar);
}

QWebEngineView* WindowLayout::webView()
{
    // The web engine starts processes of its own; it is started only when a page is shown.
    auto* view = m_web->findChild<QWebEngineView*>();
    if (!view) {
        view = new QWebEngineView(m_web.get());
        view->setObjectName(QStringLiteral("webView"));
        // Between the hint above and the buttons below.
        static_cast<QVBoxLayout*>(m_web->layout())->insertWidget(1, view, 1);
        auto* address = m_web->findChild<QLineEdit*>(QStringLiteral("webLocalFile"));
        QObject::connect(view, &QWebEngineView::urlChanged, address,
                         [address](const QUrl& url) { address->setText(url.toDisplayString()); });
        m_webCookies = new WebCookieJar(view->page()->profile()->cookieStore(), view);
    }
    return view;
}

void WindowLayout::connectPreferences(AppController& controller)
{
    m_preferences->bind(controller.user());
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
    auto* window = m_downloads->menuBar()->addMenu(QObject::tr("&Window"));
    auto* trayMenu = new QMenu(m_sysStat.get());
    m_sysStat->ibMenu = trayMenu;

    auto addBoth = [&](QMenu* menu, const QString& text, auto slot) {
        for (QMenu* target : {menu, trayMenu}) {
            QAction* action = target->addAction(text);
            QObject::connect(action, &QAction::triggered, &controller, slot);
        }
    };
    addBoth(window, QObject::tr("&Downloads"), [&controller] { controller.menuDownloads(); });
    addBoth(window, QObject::tr("&Preferences…"), [&controller] { controller.menuPreferences(); });
    addBoth(window, QObject::tr("&About %1").arg(Identity::displayName()),
            [&controller] { controller.menuAbout(); });
    addBoth(window, QObject::tr("&Release Notes"),
            [&controller] { controller.menuReleaseNotes(); });
    trayMenu->addSeparator();
    // The indicator's file count and speed change colour while its menu is open.
    QObject::connect(trayMenu, &QMenu::aboutToShow, m_sysStat.get(), &ViewSysStat::menuWillOpen);
    QObject::connect(trayMenu, &QMenu::aboutToHide, m_sysStat.get(), &ViewSysStat::menuDidClose);
    QAction* install = app->addAction(QObject::tr("Install"));
    install->setObjectName(QStringLiteral("menuInstall"));
    controller.menuInstall = install;
    QObject::connect(install, &QAction::triggered, &controller,
                     [&controller] { controller.menuInstallFirefoxVornakel(); });
    trayMenu->addAction(install);
    trayMenu->addSeparator();
    QAction* quit = app->addAction(QObject::tr("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, &controller,
                     [&controller] { controller.menuQuit(); });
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
    controller.ibTabPreferences = m_preferences->tabs();
    controller.ibFolderPreferences = m_preferences->folderField();
    controller.ibUserAgentPreferences = m_preferences->userAgentBox();
    controller.ibWinLogin = m_login.get();
    controller.ibLoginFile = m_login->findChild<QLabel*>(QStringLiteral("loginFile"));
    controller.ibLoginUser = m_login->findChild<QLineEdit*>(QStringLiteral("loginUser"));
    controller.ibLoginPass = m_login->findChild<QLineEdit*>(QStringLiteral("loginPass"));
    controller.ibWinWeb = m_web.get();
    controller.ibWinAbout = m_about.get();
    controller.ibWinReleaseNotes = m_releaseNotes.get();
    controller.ibSysStat = m_sysStat.get();
    connectPreferences(controller);
    if (controller.bundle()) {
        m_about->awakeFromNib(*controller.bundle());
        m_releaseNotes->awakeFromNib(*controller.bundle(), controller.user());
    }
    controller.loadInWebView = [this](const QString& url) { webView()->load(QUrl(url)); };
    controller.webCookieHeader = [this](const QUrl& url) {
        return m_webCookies ? m_webCookies->cookieHeader(url) : QString();
    };
    connectDownloads(controller);
    buildMenus(controller);
}
