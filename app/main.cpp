#include "app/controller/DownloadsWindow.h"
#include "common/Identity.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <syslog.h>

namespace {
// Without a display server and without a platform chosen by the user, Qt aborts; say instead
// how to run the application on a virtual display.
bool haveDisplay() {
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

void reportSettingsRecovery(const SettingsStore& settings, QWidget* window) {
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
} // namespace

int main(int argc, char* argv[]) {
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "%s needs a graphical display, and none was found (DISPLAY and "
                     "WAYLAND_DISPLAY are not set).\n"
                     "To run it on a virtual display: xvfb-run -a \"%s\"\n",
                     Identity::displayName().toUtf8().constData(), argv[0]);
        return 1;
    }
    openlog(Identity::shortName().toUtf8().constData(), LOG_PID, LOG_USER);

    QApplication app(argc, argv);
    QApplication::setApplicationName(Identity::shortName());
    QApplication::setApplicationDisplayName(Identity::displayName());
    QApplication::setOrganizationDomain(QStringLiteral("lorvane.quintel"));

    SettingsStore settings(SettingsStore::standardPath(Identity::applicationIdentifier()));

    DownloadsWindow window;
    window.show();
    reportSettingsRecovery(settings, &window);
    return QApplication::exec();
}
