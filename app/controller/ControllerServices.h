#pragma once

#include "platform/Bundle.h"

#include <QMap>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// What the controller asks of the system around it. The application wires these to the
// desktop (notices, sound, the session bus, the browser integration); tests wire recorders.
struct ControllerServices {
    // A submission and, when its sender waits for it, how to answer: taken (on disk) or
    // refused with a reason.
    using SubmissionAnswer = std::function<void(bool accepted, const QString& reason)>;
    using SubmissionHandler =
        std::function<void(const QMap<QString, QString>& record, SubmissionAnswer answer)>;

    // A desktop notice: title, optional subtitle, optional text.
    std::function<void(const QString&, const std::optional<QString>&,
                       const std::optional<QString>&)>
        deliverNotice;
    // Plays a sound file once.
    std::function<void(const QString& path)> playSound;
    // Stores in verdict whether the Internet can be reached: at once when the system can tell,
    // else by a check in the background that stores its answer when it ends. startNeedsIt: a
    // Start waits for the answer, so the check runs now; otherwise it is the idle look, which
    // checks the network sparingly.
    std::function<void(std::shared_ptr<std::atomic<bool>> verdict, bool startNeedsIt)>
        checkInternet;
    // Registers the handler of submissions handed over by the tool.
    std::function<void(SubmissionHandler)> observeSubmissions;
    // Tells a waiting tool that the application is ready for submissions.
    std::function<void()> announceReady;
    // Opens a file with the desktop's application for it; false when none could be asked.
    std::function<bool(const QString& path)> openFile;
    // Shows a file selected in its folder; false when nothing could be asked to.
    std::function<bool(const QString& path)> revealFile;
    // Ends the application.
    std::function<void()> terminate;
    // Whether the desktop shows tray icons; without one the downloads window is what the user
    // has of the application.
    std::function<bool()> trayAvailable;
    // The application's bundle: its resources and version.
    std::optional<Bundle> bundle;
};
