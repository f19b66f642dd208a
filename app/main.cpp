#include "app/browser/BrowserCommandLine.h"
#include "app/controller/AppController.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/Translations.h"
#include "app/controller/WindowLayout.h"
#include "app/download/DMFile.h"
#include "common/HandOffProtocol.h"
#include "common/Identity.h"
#include "platform/Bundle.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "platform/SubmissionService.h"
#include "platform/TerminationRequests.h"
#include "platform/services/ConnectivityMonitor.h"
#include "platform/services/FileManager.h"
#include "platform/services/SoundPlayer.h"
#include "platform/services/UserNotificationCenter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLocale>
#include <QMessageBox>
#include <QSystemTrayIcon>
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
    QTimer::singleShot(0, window, [window, text = *settings.translatedRecoveryNotice()] {
        QMessageBox box(QMessageBox::Warning, Identity::displayName(), text, QMessageBox::Ok,
                        window);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

// Submissions that arrive while the application starts up wait until it is ready.
class SubmissionInbox {
public:
    void receive(const QMap<QString, QString>& record,
                 const ControllerServices::SubmissionAnswer& answer)
    {
        if (m_handler)
            m_handler(record, answer);
        else
            m_waiting.append({record, answer});
    }

    void deliverTo(ControllerServices::SubmissionHandler handler)
    {
        m_handler = std::move(handler);
        const auto waiting = std::exchange(m_waiting, {});
        for (const auto& [record, answer] : waiting)
            m_handler(record, answer);
    }

private:
    ControllerServices::SubmissionHandler m_handler;
    QList<std::pair<QMap<QString, QString>, ControllerServices::SubmissionAnswer>> m_waiting;
};

// The web addresses given on the command line ("open with", a terminal); anything else is
// named on stderr and left out.
QList<QUrl> addressesOnCommandLine(const QStringList& arguments)
{
    QList<QUrl> addresses;
    for (const QString& argument : arguments.mid(1)) {
        const QUrl address(argument, QUrl::StrictMode);
        if (DMFile::isDownloadableAddress(address))
            addresses.append(address);
        else
            std::fprintf(stderr, "%s: not a web address, left out: %s\n",
                         Identity::shortName().toUtf8().constData(), argument.toUtf8().constData());
    }
    return addresses;
}
} // namespace

int main(int argc, char* argv[])
{
    // The browsers' install and uninstall need no display, and leave a running instance alone.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (BrowserCommandLine::isAsked(arguments))
        return BrowserCommandLine::run(
            arguments, BrowserIntegration::Lookups::of(Bundle::ofRunningProgram()),
            [](const QString& message) {
                std::fprintf(stderr, "%s\n", message.toUtf8().constData());
            });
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
    // Wayland desktops match the windows to the desktop entry by this name.
    QGuiApplication::setDesktopFileName(Identity::applicationIdentifier());
    QApplication::setQuitOnLastWindowClosed(false);
    const std::optional<Bundle> bundle = Bundle::ofRunningProgram();
    // The desktop's language, before any window: the windows take their texts as they are built.
    if (bundle)
        Translations::install(QLocale::system(), Translations::folderOf(*bundle));

    // Listen for submissions before showing up on the bus: a tool that sees the name owned
    // posts at once, and nothing it posts may be lost.
    SubmissionInbox inbox;
    DistributedNotificationCenter distributedCenter;
    distributedCenter.observe(
        HandOffProtocol::submissionNotification(), Identity::applicationIdentifier(),
        [&inbox](const DistributedNotification& n) { inbox.receive(n.values, {}); });
    // The sender of a Submit call is answered once the submission is on disk.
    SubmissionService submissions(
        [&inbox](const QMap<QString, QString>& record, SubmissionReply reply) {
            inbox.receive(record, [reply](bool accepted, const QString& reason) mutable {
                if (accepted)
                    reply.accept();
                else
                    reply.refuse(reason);
            });
        });
    const QList<QUrl> addresses = addressesOnCommandLine(QApplication::arguments());
    SingleInstance instance(Identity::applicationIdentifier());
    instance.exportSubmissions(submissions);
    switch (instance.claim()) {
    case SingleInstance::Claim::RunningElsewhere: {
        // The running instance takes the addresses, like New Download.
        int refused = 0;
        for (const QUrl& address : addresses) {
            const auto refusal = instance.submitToOwner(
                HandOffProtocol::addressRecord(address.toString(QUrl::FullyEncoded)));
            if (refusal) {
                ++refused;
                std::fprintf(stderr, "%s: %s was not taken: %s\n",
                             Identity::shortName().toUtf8().constData(),
                             address.toDisplayString().toUtf8().constData(),
                             refusal->toUtf8().constData());
            }
        }
        return refused == 0 ? 0 : 1;
    }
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
    services.bundle = bundle;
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
    services.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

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
    if (!addresses.isEmpty())
        QTimer::singleShot(0, &controller,
                           [&controller, addresses] { controller.submitAddresses(addresses); });
    return QApplication::exec();
}
