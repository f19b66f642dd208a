#pragma once

#include <QPointer>

class About;
class DownloadsWindow;
class LoginWindow;
class PreferencesWindow;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class ReleaseNotes;
class TabResize;
class ViewSysStat;
class WebWindow;

// The windows and elements that the window layout makes and owns and that the controller works
// with. Weak references: an element the layout has destroyed reads as null.
struct WindowElements {
    QPointer<DownloadsWindow> ibWinDownload;
    QPointer<QTableView> ibTable;
    QPointer<QLabel> ibBottomText;
    QPointer<QAction> ibStart;
    QPointer<QAction> ibPause;
    QPointer<QAction> ibStop;
    QPointer<QAction> ibEdit;
    QPointer<QAction> ibRemove;
    QPointer<PreferencesWindow> ibWinPreferences;
    QPointer<TabResize> ibTabPreferences;
    QPointer<QLineEdit> ibFolderPreferences;
    QPointer<QComboBox> ibUserAgentPreferences;
    QPointer<LoginWindow> ibWinLogin;
    QPointer<QLabel> ibLoginFile;
    QPointer<QLineEdit> ibLoginUser;
    QPointer<QLineEdit> ibLoginPass;
    QPointer<WebWindow> ibWinWeb;
    QPointer<About> ibWinAbout;
    QPointer<ReleaseNotes> ibWinReleaseNotes;
    QPointer<ViewSysStat> ibSysStat;
    QPointer<QAction> menuInstall;
};
