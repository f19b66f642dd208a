// A local file that cannot be created or written ends the transfer through the failure path
// with the engine's write error, never as a finished download.
#include "app/download/DMFile.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/transfer/TransferProbe.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class WriteFailureTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    void unwritableFileAbortsTheTransfer_data()
    {
        QTest::addColumn<QString>("localFile"); // "%1" is a fresh temporary folder
        QTest::addColumn<quint64>("savedSize");
        QTest::addColumn<QList<quint32>>("states");
        QTest::addColumn<QString>("reason");

        const QList<quint32> atOpen{0, 2, 7, 7};
        QTest::newRow("file where a folder should be")
            << "%1/plain/a.data" << quint64(0) << atOpen << "Not a directory";
        QTest::newRow("folder where the file should be")
            << "%1/folder" << quint64(0) << atOpen << "Is a directory";
        // The device takes no byte: the first piece fails as on a full disk.
        QTest::newRow("disk full") << "/dev/full" << quint64(3000000)
                                   << QList<quint32>{0, 2, 3, 7, 7} << "No space left on device";
    }

    void unwritableFileAbortsTheTransfer()
    {
        QFETCH(QString, localFile);
        QFETCH(quint64, savedSize);
        QFETCH(QList<quint32>, states);
        QFETCH(QString, reason);

        QTemporaryDir dir;
        writeContent(dir.filePath("plain"), "not a folder");
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        const auto file =
            makeItem(m_server.url("/file?size=3000000").toString(),
                     localFile.contains("%1") ? localFile.arg(dir.path()) : localFile);
        file->stat().recv().setSize(savedSize);
        TransferProbe probe(*file);
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);

        QCOMPARE(probe.states, states);
        QVERIFY(probe.events.endsWith("Abort"));
        QVERIFY(file->error());
        QCOMPARE(file->error()->domain, "lorvane.quintel.VornakelDownloader");
        QCOMPARE(file->error()->code, 404);
        const Details expected{
            {"Type", "Exception"}, {"Name", "DownloadFileWriteFailed"}, {"Reason", reason}};
        QCOMPARE(file->error()->details, expected);
        QCOMPARE(probe.abortDetails, expected);
        // Nothing follows: the transfer is over, and no finish comes after the failure.
        QTest::qWait(200);
        QCOMPARE(probe.events.count("Finish"), 0);
        QCOMPARE(file->state(), 7u);
    }

    // A target folder that is not there is made, as the browser would make it.
    void aMissingFolderIsMade()
    {
        QTemporaryDir dir;
        const auto file = makeItem(m_server.url("/file?size=3000000&seed=5").toString(),
                                   dir.filePath(QStringLiteral("new/folder/a.data")));
        TransferProbe probe(*file);
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), 30000);
        QVERIFY(probe.events.endsWith("Finish"));
        QFile written(file->localFile());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), TestHttpServer::fileContent(3000000, 5));
    }

private:
    TestHttpServer m_server;
};

QTEST_GUILESS_MAIN(WriteFailureTest)
#include "WriteFailureTest.moc"
