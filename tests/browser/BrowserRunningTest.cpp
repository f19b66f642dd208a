/*
 * Checks how running browsers are detected and when the user is told. Fake browsers, long sleeps
 * started from files with chosen names, are looked up by executable name and through
 * BrowserIntegration's alert. The detection sees the user's real processes, so the suite skips
 * when a browser is open, and each fake must end before a later test expects none.
 */
#include "FakeBrowserProcess.h"
#include "Recorders.h"
#include "app/browser/BrowserIntegration.h"
#include "app/browser/RunningExecutables.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// The names are matched whole, as the rows for firefox-nightly and notfirefox below require.
const QStringList browserNames{QStringLiteral("firefox"), QStringLiteral("firefox-esr"),
                               QStringLiteral("firefox-bin")};

const QString runningAlert = QStringLiteral("Firefox is running on your Mac.\nYou must close "
                                            "FireFox first and click on Install/Uninstall menu "
                                            "again.");

} // namespace

class BrowserRunningTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (currentUserRunsExecutable(browserNames))
            QSKIP("A browser of this user is running; these tests need it closed.");
    }

    void executableName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<FakeBrowserProcess::Launch>("launch");
        QTest::addColumn<bool>("removedWhileRunning");
        QTest::addColumn<bool>("running");

        using Launch = FakeBrowserProcess::Launch;
        QTest::newRow("firefox") << "firefox" << Launch::Copy << false << true;
        QTest::newRow("firefox-esr") << "firefox-esr" << Launch::Copy << false << true;
        QTest::newRow("firefox-bin") << "firefox-bin" << Launch::Copy << false << true;
        // On Linux a running program survives the removal of its file, as happens in an update.
        // The process must still count under its old name.
        QTest::newRow("executable replaced while it runs")
            << "firefox-esr" << Launch::Copy << true << true;
        QTest::newRow("another name that begins with firefox")
            << "firefox-nightly" << Launch::Copy << false << false;
        QTest::newRow("another name that ends with firefox")
            << "notfirefox" << Launch::Copy << false << false;
        // The process is started through a link called firefox, but the executable behind it is
        // sleep. The name used to start it must not count.
        QTest::newRow("a link named firefox runs another executable")
            << "firefox" << Launch::SymbolicLink << false << false;
    }

    void executableName()
    {
        QFETCH(QString, name);
        QFETCH(FakeBrowserProcess::Launch, launch);
        QFETCH(bool, removedWhileRunning);
        QFETCH(bool, running);

        QTemporaryDir folder;
        FakeBrowserProcess process(folder.path(), name, launch);
        QVERIFY(process.start());
        // The file is removed after start() has succeeded; earlier there would be nothing to run.
        if (removedWhileRunning)
            QVERIFY(QFile::remove(process.executablePath()));
        QCOMPARE(currentUserRunsExecutable(browserNames), running);
    }

    // The argument decides whether an alert is shown, and the return value tells whether a browser
    // runs. The test goes through none, one and two browsers, then back to none.
    void alertOnlyWhenAskedAndOnlyWhileRunning()
    {
        RecordingAlerts alerts;
        BrowserIntegration integration(alerts, [] { return QStringLiteral("/k"); });

        QCOMPARE(integration.firefoxIsRunningAlert(true), false);
        QVERIFY(alerts.informativeTexts.isEmpty());
        {
            QTemporaryDir folder;
            FakeBrowserProcess first(folder.path(), QStringLiteral("firefox"));
            FakeBrowserProcess second(folder.path(), QStringLiteral("firefox-bin"));
            QVERIFY(first.start());
            QCOMPARE(integration.firefoxIsRunningAlert(false), true);
            QVERIFY(alerts.informativeTexts.isEmpty());
            QVERIFY(second.start());
            QCOMPARE(integration.firefoxIsRunningAlert(false), true);
            QVERIFY(alerts.informativeTexts.isEmpty());
            // Two browsers are running by now, yet one call must give a single alert, not one for
            // each process.
            QCOMPARE(integration.firefoxIsRunningAlert(true), true);
            QCOMPARE(alerts.informativeTexts, QStringList{runningAlert});
            QCOMPARE(alerts.messageTexts,
                     QStringList{QStringLiteral("Installed as default downloader for Vornakel")});
        }
        // The block's end has killed both processes. The recorder is emptied so that the last
        // check sees new alerts alone.
        alerts.clear();
        QCOMPARE(integration.firefoxIsRunningAlert(true), false);
        QVERIFY(alerts.informativeTexts.isEmpty());
    }

    void anotherUsersBrowserDoesNotCount()
    {
        if (::getuid() != 0)
            QSKIP("Starting a process as another user needs root.");
        QTemporaryDir folder;
        // The other user must be able to run the copy.
        QVERIFY(QFile(folder.path())
                    .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadOther | QFile::ExeOther));
        FakeBrowserProcess other(folder.path(), QStringLiteral("firefox"));
        // The group is changed first, because after setuid the process no longer has the right to
        // change it. On failure _exit leaves the forked child at once, without running the
        // parent's exit handlers.
        other.setChildModifier([] {
            const uid_t nobody = 65534;
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(127);
        });
        QVERIFY(other.start());
        QFile status(QStringLiteral("/proc/%1/status").arg(other.processId()));
        QVERIFY(status.open(QIODevice::ReadOnly));
        const QByteArray statusText = status.readAll();
        // Confirms that the process really runs as the other user. Together with the executable's
        // path checked next, it rules out that the negative result below comes from a failed
        // set-up.
        QVERIFY2(statusText.contains("\nUid:\t65534\t"), statusText.constData());
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(other.processId())),
                 other.executablePath());
        QCOMPARE(currentUserRunsExecutable(browserNames), false);

        // The counter-check: a process of the current user in the same folder is found, so the
        // folder wasn't what hid the first one.
        FakeBrowserProcess mine(folder.path(), QStringLiteral("firefox-esr"));
        QVERIFY(mine.start());
        QCOMPARE(currentUserRunsExecutable(browserNames), true);
    }
};

QTEST_GUILESS_MAIN(BrowserRunningTest)
#include "BrowserRunningTest.moc"
