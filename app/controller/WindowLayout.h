#pragma once

#include <QObject>

#include <memory>

class About;
class AppController;
class DownloadsWindow;
class PreferencesWindow;
class QWebEngineView;
class QWidget;
class ReleaseNotes;
class ViewSysStat;
class WebCookieJar;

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
    void buildLogin();
    void buildWeb();
    void connectPreferences(AppController& controller);
    void buildMenus(AppController& controller);
    // The commands of the downloads window and of the login and web prompts.
    void connectDownloads(AppController& controller);
    QWebEngineView* webView();

    std::unique_ptr<DownloadsWindow> m_downloads;
    std::unique_ptr<PreferencesWindow> m_preferences;
    std::unique_ptr<QWidget> m_login;
    std::unique_ptr<QWidget> m_web;
    std::unique_ptr<About> m_about;
    std::unique_ptr<ReleaseNotes> m_releaseNotes;
    std::unique_ptr<ViewSysStat> m_sysStat;
    WebCookieJar* m_webCookies = nullptr;
};
