#pragma once

#include <QObject>

#include <memory>

class AppController;
class DownloadsWindow;
class QWebEngineView;
class QWidget;
class ViewSysStat;

// Builds the application's windows and their elements, and connects the controller to them.
class WindowLayout : public QObject {
    Q_OBJECT

public:
    WindowLayout();
    ~WindowLayout() override;

    // Hands the controller its window elements and the menu commands their handlers.
    void connect(AppController& controller);

    DownloadsWindow* downloadsWindow() const { return m_downloads.get(); }

private:
    void buildPreferences();
    void buildLogin();
    void buildWeb();
    void buildAbout();
    void buildReleaseNotes();
    void buildMenus(AppController& controller);
    QWebEngineView* webView();

    std::unique_ptr<DownloadsWindow> m_downloads;
    std::unique_ptr<QWidget> m_preferences;
    std::unique_ptr<QWidget> m_login;
    std::unique_ptr<QWidget> m_web;
    std::unique_ptr<QWidget> m_about;
    std::unique_ptr<QWidget> m_releaseNotes;
    std::unique_ptr<ViewSysStat> m_sysStat;
};
