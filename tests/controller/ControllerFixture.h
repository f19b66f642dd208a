#pragma once

#include "app/controller/About.h"
#include "app/controller/AppController.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/LoginWindow.h"
#include "app/controller/PreferencesWindow.h"
#include "app/controller/ReleaseNotes.h"
#include "app/controller/TabResize.h"
#include "app/controller/ViewSysStat.h"
#include "app/controller/WebWindow.h"
#include "app/controller/WindowLayout.h"
#include "app/controller/core/SettingsTable.h"
#include "platform/SettingsStore.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A controller on the real window layout, with fresh settings in a temporary folder and
// recorders in place of the desktop's services.
struct ControllerFixture {
    struct Notice {
        QString title;
        std::optional<QString> subtitle;
        std::optional<QString> text;
    };

    explicit ControllerFixture(const QVariantMap& storedSettings = {});
    ~ControllerFixture();

    // Runs start-up; the one-second timer is stopped so that tests drive the ticks.
    void start();
    SettingsStore& settings() { return *store; }
    // The window elements the layout made and gave the controller.
    const WindowElements& windows() const { return layout->elements(); }
    // Settings as they are on disk once the writes under way are done.
    SettingsStore reread() const;

    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<WindowLayout> layout;
    std::unique_ptr<AppController> controller;
    // "observe", "ready", "probe", "terminate", "open <path>", "reveal <path>", in order
    QStringList events;
    QList<Notice> notices;
    QStringList sounds;
    bool probeVerdict = true;
    bool desktopAnswers = true; // whether files can be opened and shown
    bool trayAvailable = true;  // whether the desktop shows tray icons
    // A submission as the tool hands it over; answer learns whether it was taken.
    void submit(const QMap<QString, QString>& record,
                const ControllerServices::SubmissionAnswer& answer = {})
    {
        submissions(record, answer);
    }
    // The same, waiting (at most seconds) until the submission is answered; whether it was
    // taken.
    bool submitAndWait(const QMap<QString, QString>& record);
    ControllerServices::SubmissionHandler submissions;
};
