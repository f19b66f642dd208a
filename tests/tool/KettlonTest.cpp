/*
 * Checks what the Kettlon tool prints when it is started without a usable address. Each test hands
 * arguments to runKettlon(), which waits for the tool and returns its exit code and standard
 * output, and the test compares both exactly. The tool ends with 0 in these cases, so the text
 * alone tells the usage from the error.
 */
#include <QProcess>
#include <QTest>

// Runs the tool from its place in the bundle, as the browser does.
class KettlonTest : public QObject {
    Q_OBJECT

private:
    struct Run {
        int exitCode;
        QByteArray out;
    };

    static Run runKettlon(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral(VORNAKEL_BUNDLE_DIR "/Contents/Resources/Kettlon"), arguments);
        process.waitForFinished(10000);
        // A crash gives -1, which no comparison here expects, so it cannot pass for the tool's own
        // exit code 0.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput()};
    }

private slots:
    void withoutOptionsPrintsTheUsage()
    {
        const QByteArray usage =
            "\n"
            "Vornakel Downloader, Kettlon tool\n"
            "\n"
            "Object: Communicate with 'Vornakel Downloader' to transmit informations to download a "
            "file\n"
            "\n"
            "Syntaxe:\n"
            "  Kettlon -url <url where we can download the file> -folder <folder where we save the "
            "file> -cooki <cookie used for transfert> -file <file name> [-autoStart <Y/y/T/t for "
            "YES otherwise it's NO, by default NO>]\n"
            "\n";
        // Neither -cookie by itself nor a stray word counts as a request, so both give the usage.
        for (const QStringList& arguments :
             {QStringList{}, QStringList{QStringLiteral("-cookie"), QStringLiteral("a=b")},
              QStringList{QStringLiteral("stray")}}) {
            const Run run = runKettlon(arguments);
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.out, usage);
        }
    }

    void missingUrlIsAnError_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // An empty address counts as a missing one.
        QTest::newRow("empty url") << QStringList{"-url", ""};
        QTest::newRow("folder alone") << QStringList{"-folder", "/tmp"};
        QTest::newRow("file alone") << QStringList{"-file", "a.zip", "-cookie", "x=1"};
    }

    void missingUrlIsAnError()
    {
        QFETCH(QStringList, arguments);
        const Run run = runKettlon(arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("Error: url parameter is missing\n"));
    }
};

QTEST_GUILESS_MAIN(KettlonTest)
#include "KettlonTest.moc"
