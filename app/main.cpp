#include "app/controller/AppController.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/WindowLayout.h"
#include "common/HandOffProtocol.h"
#include "common/Identity.h"
#include "platform/Bundle.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationRequests.h"
#include "platform/services/ConnectivityMonitor.h"
#include "platform/services/FileManager.h"
#include "platform/services/SoundPlayer.h"
#include "platform/services/UserNotificationCenter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <syslog.h>
#include <unistd.h>

namespace {
// Without a display server and without a platform chosen by the user, Qt aborts; say instead
// how to run the application on a virtual display.
bool haveDisplay()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

void reportSettingsRecovery(const SettingsStore& settings, QWidget* window)
{
    const auto notice = settings.recoveryNotice();
    if (!notice)
        return;
    syslog(LOG_WARNING, "%s", notice->toUtf8().constData());
    QTimer::singleShot(0, window, [window, text = *notice] {
        QMessageBox box(QMessageBox::Warning, Identity::displayName(), text, QMessageBox::Ok,
                        window);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

// Submissions that arrive while the application starts up wait until it is ready.
class SubmissionInbox {
public:
    void receive(const QMap<QString, QString>& record)
    {
        if (m_handler)
            m_handler(record);
        else
            m_waiting.append(record);
    }

    void deliverTo(ControllerServices::SubmissionHandler handler)
    {
        m_handler = std::move(handler);
        const auto waiting = std::exchange(m_waiting, {});
        for (const auto& record : waiting)
            m_handler(record);
    }

private:
    ControllerServices::SubmissionHandler m_handler;
    QList<QMap<QString, QString>> m_waiting;
};
} // namespace

int main(int argc, char* argv[])
{
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "%s needs a graphical display, and none was found (DISPLAY and "
                     "WAYLAND_DISPLAY are not set).\n"
                     "To run it on a virtual display: xvfb-run -a \"%s\"\n",
                     Identity::displayName().toUtf8().constData(), argv[0]);
        return 1;
    }
    // The web view's sandbox refuses to start as root.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    openlog(Identity::shortName().toUtf8().constData(), LOG_PID, LOG_USER);

    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(Identity::shortName());
    QApplication::setApplicationDisplayName(Identity::displayName());
    QApplication::setOrganizationDomain(QStringLiteral("lorvane.quintel"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Listen for submissions before showing up on the bus: a tool that sees the name owned
    // posts at once, and nothing it posts may be lost.
    SubmissionInbox inbox;
    DistributedNotificationCenter distributedCenter;
    distributedCenter.observe(
        HandOffProtocol::submissionNotification(), Identity::applicationIdentifier(),
        [&inbox](const DistributedNotification& n) { inbox.receive(n.values); });
    SingleInstance instance(Identity::applicationIdentifier());
    switch (instance.claim()) {
    case SingleInstance::Claim::RunningElsewhere:
        return 0;
    case SingleInstance::Claim::Unavailable:
        std::fprintf(stderr,
                     "%s: the session bus cannot be used; the browser cannot hand "
                     "downloads over to this instance.\n",
                     Identity::shortName().toUtf8().constData());
        break;
    case SingleInstance::Claim::Owned:
        break;
    }

    SettingsStore settings(SettingsStore::standardPath(Identity::applicationIdentifier()));

    UserNotificationCenter notices;
    SoundPlayer sounds;
    ConnectivityMonitor connectivity;
    FileManager fileManager;
    ControllerServices services;
    services.bundle = Bundle::ofRunningProgram();
    services.deliverNotice = [&notices](const QString& title,
                                        const std::optional<QString>& subtitle,
                                        const std::optional<QString>& text) {
        notices.deliver({title, subtitle, text});
    };
    services.playSound = [&sounds](const QString& path) { sounds.play(path); };
    services.checkInternet = [&connectivity](std::shared_ptr<std::atomic<bool>> verdict,
                                             bool startNeedsIt) {
        connectivity.check(std::move(verdict), startNeedsIt ? ConnectivityMonitor::Need::Start
                                                            : ConnectivityMonitor::Need::Idle);
    };
    services.observeSubmissions = [&inbox](ControllerServices::SubmissionHandler handler) {
        // Whatever came in during start-up is handled once start-up is done.
        QTimer::singleShot(0, [&inbox, handler = std::move(handler)] { inbox.deliverTo(handler); });
    };
    services.announceReady = [&distributedCenter] {
        distributedCenter.post(HandOffProtocol::readyNotification(),
                               Identity::applicationIdentifier());
    };
    services.openFile = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    services.revealFile = [&fileManager](const QString& path) { return fileManager.reveal(path); };
    services.terminate = [] { QApplication::exit(0); };

    WindowLayout layout;
    AppController controller(settings, std::move(services));
    layout.connectController(controller);
    QObject::connect(&instance, &SingleInstance::showDownloadsRequested, &controller,
                     [&controller] { controller.menuDownloads(); });
    // The session's request at logout (and Ctrl+C in a terminal) quits like the Quit command.
    const TerminationRequests termination;
    QObject::connect(&termination, &TerminationRequests::requested, &controller,
                     &AppController::terminateApplication);
    layout.downloadsWindow()->show();
    controller.awakeFromNib();
    reportSettingsRecovery(settings, layout.downloadsWindow());
    return QApplication::exec();
}
