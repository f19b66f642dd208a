// More items at once than there are disk threads: every one finishes with its own file whole.
#include "app/download/DMFile.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/transfer/TransferProbe.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

class ParallelTransferTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    void itemsShareTheDiskThreads()
    {
        constexpr int count = 10;
        constexpr qint64 size = 4500000;
        QTemporaryDir dir;
        std::vector<std::shared_ptr<DMFile>> files;
        std::vector<std::unique_ptr<TransferProbe>> probes;
        for (int i = 0; i < count; ++i) {
            files.push_back(
                makeItem(m_server.url(QStringLiteral("/file?size=%1&seed=%2").arg(size).arg(i + 1))
                             .toString(),
                         dir.filePath(QStringLiteral("%1.data").arg(i))));
            probes.push_back(std::make_unique<TransferProbe>(*files.back()));
        }
        for (const auto& file : files)
            file->start();
        for (const auto& probe : probes)
            QTRY_VERIFY_WITH_TIMEOUT(probe->settled(), 60000);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(probes[i]->events, QStringList({"Begin", "Finish"}));
            QCOMPARE(contentOf(dir.filePath(QStringLiteral("%1.data").arg(i))),
                     TestHttpServer::fileContent(size, quint64(i + 1)));
        }
    }

private:
    TestHttpServer m_server;
};

QTEST_GUILESS_MAIN(ParallelTransferTest)
#include "ParallelTransferTest.moc"
