// The engine against a server that misbehaves in one scripted way per case, over HTTP and
// HTTPS. Whatever the server does, an item either finishes with the whole file, byte for byte,
// or fails leaving a byte-exact prefix of it no shorter than before (unless a whole answer
// legitimately started the file over), or stops at a web page with its bytes as they were, and
// it settles within the limits of its phases.
#include "app/download/DMFile.h"
#include "tests/fixtures/TestCertificate.h"
#include "tests/transfer/HostileCases.h"
#include "tests/transfer/TransferProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

namespace {
// Every phase gets two seconds here instead of a minute or half of one.
const HttpLimits shortLimits{2, 2, 2};
} // namespace

class HostileServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("VORNAKEL_RETRY_DELAY_SCALE", "0.01");
        QVERIFY(m_certificate.create());
        qputenv("CURL_CA_BUNDLE", m_certificate.certFile().toLocal8Bit());
    }

    void everyAnswerEndsWholeOrWithASoundPrefix_data() { addHostileCaseRows(); }

    void everyAnswerEndsWholeOrWithASoundPrefix()
    {
        QFETCH(bool, tls);
        QFETCH(HostileCase, hostile);

        HostileScene scene(hostile, tls ? &m_certificate : nullptr);
        QVERIFY(scene.isListening());
        const QString& path = scene.path;
        const auto file = makeItem(scene.url(), path);
        file->stat().recv().setSize(hostile.knownSize);
        file->setLimits(shortLimits);
        file->setRetryLimit(2);
        TransferProbe probe(*file);
        QElapsedTimer clock;
        clock.start();
        file->start();
        QTRY_VERIFY_WITH_TIMEOUT(probe.settled(), hostile.withinSeconds * 1000);
        QVERIFY(clock.elapsed() <= hostile.withinSeconds * 1000);

        if (hostile.requests >= 0)
            QCOMPARE(scene.server.requests.size(), hostile.requests);
        if (hostile.outcome == HostileCase::Outcome::Finished) {
            QCOMPARE(probe.events.last(), QStringLiteral("Finish"));
            QVERIFY(!probe.events.contains(QStringLiteral("Abort")));
            QCOMPARE(contentOf(path), hostileFile());
            return;
        }
        if (hostile.outcome == HostileCase::Outcome::WebPage) {
            QCOMPARE(probe.events.last(), QStringLiteral("Web"));
            QVERIFY(!probe.events.contains(QStringLiteral("Abort")));
            QCOMPARE(file->state(), DMFileStateStopped);
            // Nothing that would spoil the next resume: the size and the bytes stay.
            QCOMPARE(file->stat().recv().size(), hostile.knownSize);
            QTest::qWait(200);
            QCOMPARE(contentOf(path), hostileFile().left(hostile.onDisk));
            return;
        }
        QCOMPARE(probe.events.last(), QStringLiteral("Abort"));
        QCOMPARE(file->state(), DMFileStateAborted);
        QVERIFY(file->error());
        if (hostile.code >= 0)
            QCOMPARE(file->error()->code, hostile.code);
        QCOMPARE(file->failureIsTransient(), hostile.transient);
        // What is kept is worth keeping: a file that deletes failed downloads' files keeps it.
        QCOMPARE(file->hasUsefulBytes(), hostile.atLeast > 0);
        // The file only grows while the writer catches up, and always with the right bytes.
        QTRY_VERIFY(QFileInfo(path).size() >= hostile.atLeast);
        const QByteArray left = contentOf(path);
        QCOMPARE(left, hostileFile().left(left.size()));
    }

private:
    TestCertificate m_certificate;
};

QTEST_GUILESS_MAIN(HostileServerTest)
#include "HostileServerTest.moc"
