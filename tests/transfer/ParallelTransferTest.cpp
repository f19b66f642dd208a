// More items at once than there are disk threads, and than the shared memory for pieces holds:
// every one finishes with its own file whole, the memory in use never goes over its budget,
// and it is all given back.
#include "app/download/DMFile.h"
#include "app/download/PieceBuffers.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/transfer/TransferProbe.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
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
        qsizetype most = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout,
                         [&most] { most = std::max(most, PieceBuffers::shared().inUse()); });
        watch.start(1);
        for (const auto& file : files)
            file->start();
        for (const auto& probe : probes)
            QTRY_VERIFY_WITH_TIMEOUT(probe->settled(), 60000);
        QVERIFY(most > 0);
        QVERIFY(most <= PieceBuffers::budget);
        QCOMPARE(PieceBuffers::shared().inUse(), 0);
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
