#pragma once

#include "app/browser/BrowserIntegration.h"
#include "app/controller/ControllerServices.h"
#include "app/controller/MessageBoxAlertPresenter.h"
#include "app/controller/WindowElements.h"
#include "app/controller/core/DownloadList.h"
#include "app/download/DMFile.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

class DownloadListModel;
class QLineEdit;
class QMenu;
class QWidget;
class SettingsStore;
struct Notification;

// The application's behaviour around its windows. The rules of the list (the counters, the
// queue and its limits, the intake, the reactions to downloads and the saved list) live in its
// DownloadList, which needs no window; the controller runs the start-up sequence and the tick,
// shows what the list asks for, and drives the table, the toolbar and rename, the login and web
// prompts, the preferences, the menus and the indicator. Its definition is split into one source
// file per role: start-up, tick, intake, events, list view, toolbar, row menu, prompts,
// preferences, menu and new download.
//
// The window elements are connected by the window layout before awakeFromNib(); they are held
// as a private base, so that the controller's code names them as the layout does.
class AppController : public QObject, private WindowElements {
    Q_OBJECT

public:
    AppController(SettingsStore& user, ControllerServices services, QObject* parent = nullptr);
    ~AppController() override;

    // Given by the window layout, once, before awakeFromNib().
    void connectWindowElements(const WindowElements& elements);

    // The start-up sequence.
    void awakeFromNib();

    // The tick, once a second.
    void timerUpdateTableView();

    // Intake of one submission ("url", "folder", "file", "cookie", "autoStart"); answer, when
    // given, learns whether it was taken (once it is on disk). A refusal of an incomplete
    // record is shown in a "Request rejected" sheet.
    void notificationSubmit(const QMap<QString, QString>& record,
                            const DownloadList::Answer& answer = {});
    // Cleans a requested file name: "my_file.final.tar.gz" becomes "my file final tar.gz".
    static QString standardizeFile(const QString& name);

    void userNotificationTitle(const QString& title, const std::optional<QString>& subtitle,
                               const std::optional<QString>& msg = std::nullopt);

    // Brings the downloads window forward and hides the other main windows.
    void menuDownloads();
    // Each shows its window in front, on the General page for the preferences, and hides
    // the other three main windows.
    void menuPreferences();
    void menuAbout();
    void menuReleaseNotes();

    // The preferences pages, each fitting the window to its controls.
    void preferenceGeneral();
    void preferenceDownloads();
    void preferenceNotifications();
    // Lets the user pick the default download folder, in a dialog attached to the preferences.
    void preferenceChooseFolder();

    SettingsStore& user() const { return m_user; }
    const std::optional<Bundle>& bundle() const { return m_services.bundle; }
    void menuQuit();
    // Installs the application into the browser's preferences, or uninstalls it, and titles
    // the menu item after what the next run does.
    void menuInstallFirefoxVornakel();
    // Titles the install menu item after the files as they are now; the menus ask before they
    // show, so that an install or uninstall made elsewhere (the command line) shows there.
    void refreshInstallMenuTitle();
    void terminateApplication();

    // The table's data source and delegate: whether a cell may be edited in place (a
    // double-click on the state of a stopped or aborted item queues it again), and a click on a
    // column header, which cycles the sort on that column.
    bool tableViewShouldEditTableColumn(const QString& identifier);
    void tableViewDidClickTableColumn(const QString& identifier);
    // The first time the file-name editor shows: selects the file's name without its
    // extension (the editor holds the name alone, never the folder).
    void preselectBaseName(QLineEdit* editor);
    // An in-place edit ended in control; editorText is absent when the user cancelled it. Only
    // an edit in the downloads table renames the file, within its folder.
    void notificationTextDidEndEditing(const QObject* control,
                                       const std::optional<QString>& editorText);

    // The toolbar follows the selected item.
    void notificationTableViewSelectionDidChange();
    void actionStart();
    void actionPause();
    void actionStop();
    void actionRemove();
    void actionEdit();
    // Space in the table: Start when it is offered, else Pause.
    void actionStartOrPause();
    // Commands of a row's menu, beside the toolbar's: the selected item's downloaded file opened,
    // shown in its folder, and its address copied.
    void actionOpenFile();
    void actionShowInFolder();
    void actionCopyAddress();
    // Shows the whole message of the selected failed download: what happened, then the details.
    void actionWhyFailed();

    // The login and web prompts.
    void loginOk();
    void loginCancel();
    void webRetry();
    void webCancel();

    // Addresses typed, pasted or dropped by the user, each submitted like one from the browser.
    void menuNewDownload();
    void submitAddresses(const QList<QUrl>& addresses);

    // The list and its rules.
    DownloadList& list() { return m_list; }
    const QList<std::shared_ptr<DMFile>>& listOfDMFile() const { return m_list.items(); }
    DownloadListModel* tableModel() const { return m_model; }
    QTimer* timer() const { return m_timer; }

    qint64 fileUnknown() const { return m_list.count(DMFileStateUnknown); }
    qint64 fileAdded() const { return m_list.count(DMFileStateAdded); }
    qint64 fileOpening() const { return m_list.count(DMFileStateOpening); }
    qint64 fileDownloading() const { return m_list.count(DMFileStateDownloading); }
    qint64 fileDownloaded() const { return m_list.count(DMFileStateDownloaded); }
    qint64 fileWaiting() const { return m_list.count(DMFileStateWaiting); }
    qint64 fileStopped() const { return m_list.count(DMFileStateStopped); }
    qint64 fileAborted() const { return m_list.count(DMFileStateAborted); }

    std::shared_ptr<DMFile> loginDMFile() const { return m_loginDMFile; }
    std::shared_ptr<DMFile> webDMFile() const { return m_webDMFile; }

    std::optional<QString> sortColumn;
    qint32 sortType = 0;
    bool editMode = false;
    bool editSelect = false;
    bool internetAvailable() const { return *m_internetAvailable; }
    void setInternetAvailable(bool available) { *m_internetAvailable = available; }

    // The selected item, when a row is selected.
    std::shared_ptr<DMFile> selectedItem() const;

signals:
    // The selection or the state of the selected item changed; the toolbar follows it.
    void selectionChanged();

private:
    // start-up
    void giveDefaults();
    void connectList();
    void fillUserAgents();
    void createStatusItem();
    void configureTable();
    void showReleaseNotesWhenDue();
    bool trayAvailable() const;
    void observe(const QString& name, void (AppController::*handler)(const Notification&));
    void notificationDownloadResizeOrMove();
    void setInstallMenuTitle(bool installed);

    // tick
    void tickBody();
    void selectNewRows();
    void updateIndicator(const QString& iconName, double totalBytes, double totalSize,
                         double totalSpeed);

    // events
    void notificationDMFileStateChanging(const QObject* item, DMFileState newState);
    // The login sheet or the web window waits for the user.
    bool promptOpen() const;
    void notificationDMFileLogin(const Notification& notification);
    void notificationDMFileWeb(const Notification& notification);
    void playBell();
    void showCriticalSheet(const QString& title, const QString& text);

    // list view and toolbar
    void configureListView();
    void applySortIndicator();
    void connectToolbar();
    void configureRowMenu();
    void updateRowMenu();
    int selectedRow() const;

    // menu
    void showMainWindow(QWidget* shown);

    SettingsStore& m_user;
    ControllerServices m_services;
    DownloadList m_list;
    QPointer<QMenu> m_rowMenu;
    QPointer<QAction> m_openFile;
    QPointer<QAction> m_showInFolder;
    QPointer<QAction> m_copyAddress;
    QPointer<QAction> m_whyFailed;
    DownloadListModel* m_model = nullptr;
    QTimer* m_timer = nullptr;
    QTimer* m_frameSaver = nullptr;
    std::shared_ptr<DMFile> m_loginDMFile;
    std::shared_ptr<DMFile> m_webDMFile;
    // The item whose state change is being announced, with its new state: it stores the state
    // only once every observer has run, and the toolbar shows the new one.
    std::pair<const QObject*, DMFileState> m_changingState{nullptr, DMFileStateUnknown};
    bool m_execTimer = false;
    // Written by the connectivity check in the background, read on the main thread.
    std::shared_ptr<std::atomic<bool>> m_internetAvailable =
        std::make_shared<std::atomic<bool>>(false);
    QList<quint64> m_observers;
    MessageBoxAlertPresenter m_browserAlerts;
    BrowserIntegration m_browser;
};
