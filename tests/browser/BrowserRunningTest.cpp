/*
 * Checks how the application tells from executable names that a Firefox runs. One test starts
 * children through FakeBrowserProcess and looks for them in the list that currentUserProcesses
 * reads from the machine. The other two hand made-up lists to runsExecutable or, through the
 * process lookup, to BrowserIntegration, so their results do not depend on what the machine runs.
 * RecordingAlerts keeps the alert texts, which lets a test compare both the returned answer and
 * what the user would have been told.
 */
#include "FakeBrowserProcess.h"
#include "Recorders.h"
#include "TestLookups.h"
#include "app/browser/BrowserIntegration.h"
#include "app/browser/RunningExecutables.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// BrowserIntegration is not given this list, so the rows that compare its answer with that of
// runsExecutable also hold its own names to these.
const QStringList browserNames{QStringLiteral("firefox"), QStringLiteral("firefox-esr"),
                               QStringLiteral("firefox-bin")};

// The alert is compared as a whole, so the line break and both spellings of Firefox are part of
// what is checked.
const QString runningAlert = QStringLiteral("Firefox is running on your Mac.\nYou must close "
                                            "FireFox first and click on Install/Uninstall menu "
                                            "again.");

// Invents a process for each name. The id is 1000 plus the number already in the list, so {"bash",
// "firefox"} gives bash 1000 and firefox 1001. A repeated name gets an entry and an id of its own,
// and no names give an empty list.
QList<RunningProcess> processesNamed(const QStringList& names)
{
    QList<RunningProcess> processes;
    for (const QString& name : names)
        processes.append({1000 + processes.size(), name});
    return processes;
}

} // namespace

class BrowserRunningTest : public QObject {
    Q_OBJECT

private slots:
    // The one test through the machine's real process list. It asks only about the processes
    // it starts itself, so whatever else runs (a real browser beside it) cannot change it.
    void theRealListKnowsAProcessByItsExecutable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<FakeBrowserProcess::Launch>("launch");
        QTest::addColumn<bool>("removedWhileRunning");
        QTest::addColumn<bool>("anotherUser");
        QTest::addColumn<QString>("listedAs"); // empty: not listed

        using Launch = FakeBrowserProcess::Launch;
        QTest::newRow("a copy named firefox")
            << "firefox" << Launch::Copy << false << false << "firefox";
        QTest::newRow("a copy named firefox-esr")
            << "firefox-esr" << Launch::Copy << false << false << "firefox-esr";
        // The file is gone by the time the list is read, yet the plain name is expected, with no
        // mark of the removal.
        QTest::newRow("executable replaced while it runs")
            << "firefox-esr" << Launch::Copy << true << false << "firefox-esr";
        // The system follows the link when it starts the program, so the process counts as sleep
        // although it was started as firefox.
        QTest::newRow("a link named firefox runs another executable")
            << "firefox" << Launch::SymbolicLink << false << false << "sleep";
        QTest::newRow("another user's process is not listed")
            << "firefox" << Launch::Copy << false << true << QString();
    }

    void theRealListKnowsAProcessByItsExecutable()
    {
        QFETCH(QString, name);
        QFETCH(FakeBrowserProcess::Launch, launch);
        QFETCH(bool, removedWhileRunning);
        QFETCH(bool, anotherUser);
        QFETCH(QString, listedAs);

        // The check comes before anything is started, so a skipped row leaves no process behind.
        if (anotherUser && ::getuid() != 0)
            QSKIP("Starting a process as another user needs root.");
        // Declared before the process, so it is destroyed after it: the child is killed first and
        // then its executable's folder goes.
        QTemporaryDir folder;
        // Another user must be able to run the copy.
        QVERIFY(QFile(folder.path())
                    .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadOther | QFile::ExeOther));
        FakeBrowserProcess process(folder.path(), name, launch);
        if (anotherUser) {
            process.setChildModifier([] {
                const uid_t nobody = 65534;
                // The group has to change first, because a process that has given up root may no
                // longer change its group. If either call fails the child leaves at once, without
                // running the sleep as the wrong user. It uses _exit so that the exit handlers and
                // buffers copied from the test are left alone.
                if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                    ::_exit(127);
            });
        }
        QVERIFY(process.start());
        if (anotherUser) {
            QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
            QVERIFY(status.open(QIODevice::ReadOnly));
            const QByteArray statusText = status.readAll();
            // Makes sure the child really changed its user, since otherwise its presence in the
            // list would be blamed on the list. The first number of the Uid line is the real user
            // id, and the tabs around it make the whole number match.
            QVERIFY2(statusText.contains("\nUid:\t65534\t"), statusText.constData());
        }
        // A running process keeps its executable open after the name is removed. The removal has
        // to follow the start and precede the reading of the list.
        if (removedWhileRunning)
            QVERIFY(QFile::remove(process.executablePath()));

        const QList<RunningProcess> processes = currentUserProcesses();
        // The search goes by id and not by name, as a real Firefox may be in the list under the
        // same name.
        const auto mine =
            std::find_if(processes.cbegin(), processes.cend(),
                         [&](const RunningProcess& p) { return p.id == process.processId(); });
        if (listedAs.isEmpty()) {
            QVERIFY(mine == processes.cend());
        } else {
            QVERIFY(mine != processes.cend());
            QCOMPARE(mine->executableName, listedAs);
        }
        // The list holds this test itself too.
        QVERIFY(std::any_of(processes.cbegin(), processes.cend(),
                            [](const RunningProcess& p) { return p.id == ::getpid(); }));
    }

    void theBrowserIsKnownByItsWholeName_data()
    {
        QTest::addColumn<QStringList>("executables");
        QTest::addColumn<bool>("running");

        QTest::newRow("firefox") << QStringList{"bash", "firefox"} << true;
        QTest::newRow("firefox-esr") << QStringList{"firefox-esr"} << true;
        QTest::newRow("firefox-bin") << QStringList{"firefox-bin", "sleep"} << true;
        // Two of the three entries share a name, and the answer is still a plain yes.
        QTest::newRow("several") << QStringList{"firefox", "firefox-bin", "firefox"} << true;
        QTest::newRow("another name that begins with firefox")
            << QStringList{"firefox-nightly"} << false;
        QTest::newRow("another name that ends with firefox") << QStringList{"notfirefox"} << false;
        QTest::newRow("another case") << QStringList{"Firefox"} << false;
        QTest::newRow("nothing of the browser") << QStringList{"bash", "sleep"} << false;
        QTest::newRow("no processes") << QStringList{} << false;
    }

    void theBrowserIsKnownByItsWholeName()
    {
        QFETCH(QStringList, executables);
        QFETCH(bool, running);
        QCOMPARE(runsExecutable(processesNamed(executables), browserNames), running);

        RecordingAlerts alerts;
        BrowserIntegration integration(alerts,
                                       TestLookups::with(QStringLiteral("/k"), TestLookups::host(),
                                                         processesNamed(executables)));
        // With false the call just answers, so the result can be compared without an alert being
        // wanted.
        QCOMPARE(integration.firefoxIsRunningAlert(false), running);
    }

    void alertOnlyWhenAskedAndOnlyWhileRunning()
    {
        RecordingAlerts alerts;
        QList<RunningProcess> processes = TestLookups::noBrowser();
        BrowserIntegration::Lookups lookups = TestLookups::with();
        // The lookup refers to the local list, so the test can change what runs between calls. One
        // integration serves the whole test, which shows that it asks the lookup again at each
        // call. The list is declared before the integration and so outlives it.
        lookups.processes = [&processes] { return processes; };
        BrowserIntegration integration(alerts, lookups);

        QCOMPARE(integration.firefoxIsRunningAlert(true), false);
        QVERIFY(alerts.informativeTexts.isEmpty());

        processes = processesNamed({"firefox"});
        QCOMPARE(integration.firefoxIsRunningAlert(false), true);
        QVERIFY(alerts.informativeTexts.isEmpty());
        processes = processesNamed({"firefox", "firefox-bin"});
        QCOMPARE(integration.firefoxIsRunningAlert(false), true);
        QVERIFY(alerts.informativeTexts.isEmpty());
        // Two matching processes still lead to a single alert.
        QCOMPARE(integration.firefoxIsRunningAlert(true), true);
        QCOMPARE(alerts.informativeTexts, QStringList{runningAlert});
        QCOMPARE(alerts.messageTexts,
                 QStringList{QStringLiteral("Vornakel Downloader was not installed")});

        // Without this the earlier alert would make the last check fail.
        alerts.clear();
        processes = TestLookups::noBrowser();
        QCOMPARE(integration.firefoxIsRunningAlert(true), false);
        QVERIFY(alerts.informativeTexts.isEmpty());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(BrowserRunningTest)
#include "BrowserRunningTest.moc"
