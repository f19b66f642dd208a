#pragma once

#include "app/browser/BrowserIntegration.h"
#include "app/browser/InstallMenuTitle.h"
#include "app/browser/MessageBoxAlertPresenter.h"
#include "app/controller/ControllerServices.h"
#include "app/download/DMFile.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <optional>

class DownloadListModel;
class SettingsStore;
class TabResize;
class ViewSysStat;
struct Notification;

// The application's behaviour: start-up, the once-a-second tick, the intake of submissions and
// the reactions to download events. Its definition is split into one source file per role.
class AppController : public QObject, private InstallMenuTitle {
    Q_OBJECT

public:
    AppController(SettingsStore& user, ControllerServices services, QObject* parent = nullptr);
    ~AppController() override;

    // The start-up sequence; the window elements are connected before it runs.
    void awakeFromNib();

    // The tick, once a second.
    void timerUpdateTableView();

    // Intake of one submission ("url", "folder", "file", "cookie", "autoStart").
    void notificationSubmit(const QMap<QString, QString>& record);
    // Cleans a requested file name: "my_file.final.tar.gz" becomes "my file final tar.gz".
    static QString standardizeFile(const QString& name);
    // path, or the first of "<path without extension>-<n>.<extension>" (counted from the name's
    // stem before its last "-") that neither exists on disk nor is in taken.
    static QString uniqueLocalPath(const QString& path, const QStringList& taken);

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
    // Installs the application into the browser's preferences, or uninstalls it.
    void menuInstallFirefoxVornakel();
    void terminateApplication();

    // Window elements, connected by the window layout.
    QPointer<QWidget> ibWinDownload;
    QPointer<QTableView> ibTable;
    QPointer<QLabel> ibBottomText;
    QPointer<QAction> ibStart;
    QPointer<QAction> ibPause;
    QPointer<QAction> ibStop;
    QPointer<QAction> ibEdit;
    QPointer<QAction> ibRemove;
    QPointer<QWidget> ibWinPreferences;
    QPointer<TabResize> ibTabPreferences;
    QPointer<QLineEdit> ibFolderPreferences;
    QPointer<QComboBox> ibUserAgentPreferences;
    QPointer<QWidget> ibWinLogin;
    QPointer<QLabel> ibLoginFile;
    QPointer<QLineEdit> ibLoginUser;
    QPointer<QLineEdit> ibLoginPass;
    QPointer<QWidget> ibWinWeb;
    QPointer<QWidget> ibWinAbout;
    QPointer<QWidget> ibWinReleaseNotes;
    QPointer<ViewSysStat> ibSysStat;
    QPointer<QAction> menuInstall;

    // The web view of the web window, made when first needed.
    std::function<void(const QString& url)> loadInWebView;
    // The "Cookie" header text of what the pages in the web view stored for an address;
    // empty when they stored nothing.
    std::function<QString(const QUrl& url)> webCookieHeader;

    // The table's data source and delegate: whether a cell may be edited in place (a
    // double-click on the state of a stopped or aborted item queues it again), and a click on a
    // column header, which cycles the sort on that column.
    bool tableViewShouldEditTableColumn(const QString& identifier);
    void tableViewDidClickTableColumn(const QString& identifier);
    // The first time the file-name editor shows: selects the file's name without its folder
    // and extension.
    void preselectBaseName(QLineEdit* editor);
    // An in-place edit ended in control; editorText is absent when the user cancelled it. Only
    // an edit in the downloads table renames the file.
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

    // The login and web prompts.
    void loginOk();
    void loginCancel();
    void webRetry();
    void webCancel();

    // Addresses typed, pasted or dropped by the user, each submitted like one from the browser.
    void menuNewDownload();
    void submitAddresses(const QList<QUrl>& addresses);

    const QList<std::shared_ptr<DMFile>>& listOfDMFile() const { return m_listOfDMFile; }
    DownloadListModel* tableModel() const { return m_model; }
    QTimer* timer() const { return m_timer; }

    qint64 fileUnknown() const { return m_counters[DMFileStateUnknown]; }
    qint64 fileAdded() const { return m_counters[DMFileStateAdded]; }
    qint64 fileOpening() const { return m_counters[DMFileStateOpening]; }
    qint64 fileDownloading() const { return m_counters[DMFileStateDownloading]; }
    qint64 fileDownloaded() const { return m_counters[DMFileStateDownloaded]; }
    qint64 fileWaiting() const { return m_counters[DMFileStateWaiting]; }
    qint64 fileStopped() const { return m_counters[DMFileStateStopped]; }
    qint64 fileAborted() const { return m_counters[DMFileStateAborted]; }

    std::shared_ptr<DMFile> waitDMFile() const { return m_waitDMFile; }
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
    void restoreSavedList();
    void fillUserAgents();
    void createStatusItem();
    void configureTable();
    void showReleaseNotesWhenDue();
    void observe(const QString& name, void (AppController::*handler)(const Notification&));
    void notificationDownloadResizeOrMove();

    // tick
    void tickBody();
    QString statusLine(double totalSpeed) const;
    void updateIndicator(const QString& iconName, double totalBytes, double totalSize,
                         double totalSpeed);
    void orderList();
    void startNextQueued();
    void removeDownloaded();
    // Brings the items' saved forms and the saved order up to date; true when any changed.
    bool refreshSavedForms();
    // Gives the store the saved forms when the list changed (or the store has none yet).
    void storeSavedList(bool listChanged);
    // Hands the settings to the store's writer; the user hears of a failure once per run of
    // failures.
    void saveListInBackground();
    // The list as it is now, written before this returns; for the moment the application ends.
    void saveListNow();

    // events
    void notificationDMFileChangeState(const Notification& notification);
    void notificationDMFileBegin(const Notification& notification);
    void notificationDMFileFinish(const Notification& notification);
    void notificationDMFileAbort(const Notification& notification);
    void notificationDMFileLogin(const Notification& notification);
    void notificationDMFileWeb(const Notification& notification);
    std::shared_ptr<DMFile> itemOf(const QObject* sender) const;
    void showCriticalSheet(const QString& title, const QString& text);

    void setInstallMenuTitle(const QString& title) override;

    // intake
    void rejectSubmission(const QString& message);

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
    QList<std::shared_ptr<DMFile>> m_listOfDMFile;
    QPointer<QMenu> m_rowMenu;
    QPointer<QAction> m_openFile;
    QPointer<QAction> m_showInFolder;
    QPointer<QAction> m_copyAddress;
    DownloadListModel* m_model = nullptr;
    QTimer* m_timer = nullptr;
    QTimer* m_frameSaver = nullptr;
    std::array<qint64, 8> m_counters{};
    std::shared_ptr<DMFile> m_waitDMFile;
    std::shared_ptr<DMFile> m_loginDMFile;
    std::shared_ptr<DMFile> m_webDMFile;
    // The item whose state change is being announced, with its new state: it stores the state
    // only once every observer has run, and the toolbar shows the new one.
    std::pair<const QObject*, DMFileState> m_changingState{nullptr, DMFileStateUnknown};
    bool m_execTimer = false;
    bool m_listSaveFailureShown = false;
    // Written by the connectivity check in the background, read on the main thread.
    std::shared_ptr<std::atomic<bool>> m_internetAvailable =
        std::make_shared<std::atomic<bool>>(false);
    QList<quint64> m_observers;
    // The items in the order of the saved list the tick last stored.
    QList<const DMFile*> m_savedOrder;
    MessageBoxAlertPresenter m_browserAlerts;
    BrowserIntegration m_browser;
};
