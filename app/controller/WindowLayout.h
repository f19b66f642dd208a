#pragma once

#include "app/controller/WindowElements.h"

#include <QObject>

#include <memory>

class About;
class AppController;
class DownloadsWindow;
class LoginWindow;
class PreferencesWindow;
class ReleaseNotes;
class ViewSysStat;
class WebWindow;

// Builds the application's windows and their elements, owns them, and connects the controller
// to them.
class WindowLayout : public QObject {
    Q_OBJECT

public:
    WindowLayout();
    ~WindowLayout() override;

    // Hands the controller its window elements, and the commands of the windows, the menus and
    // the prompts their handlers.
    void connectController(AppController& controller);

    // The elements as the controller gets them.
    const WindowElements& elements() const { return m_elements; }
    DownloadsWindow* downloadsWindow() const { return m_downloads.get(); }

private:
    void connectPreferences(AppController& controller);
    void buildMenus(AppController& controller);
    // The commands of the downloads window and of the login and web prompts.
    void connectDownloads(AppController& controller);

    std::unique_ptr<DownloadsWindow> m_downloads;
    std::unique_ptr<PreferencesWindow> m_preferences;
    std::unique_ptr<LoginWindow> m_login;
    std::unique_ptr<WebWindow> m_web;
    std::unique_ptr<About> m_about;
    std::unique_ptr<ReleaseNotes> m_releaseNotes;
    std::unique_ptr<ViewSysStat> m_sysStat;
    WindowElements m_elements;
};
