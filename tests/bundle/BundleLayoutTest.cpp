/*
 * Checks the assembled application bundle on disk: which files it holds, what its information
 * values say and whether its resources can be found and read. The folder comes from the
 * compile-time VORNAKEL_BUNDLE_DIR, so the bundle must be built before the tests run. Lookups go
 * through Bundle and readPropertyList, which tests those two along with the files. The last test
 * instead hands readPropertyList broken text from a temporary file. The slots share no state.
 */
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

// The build assembles the bundle that users, tests and benchmarks all run.
class BundleLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void bundleHoldsExactlyTheDesignedFiles()
    {
        const QString root = QStringLiteral(VORNAKEL_BUNDLE_DIR);
        QCOMPARE(QFileInfo(root).fileName(), QStringLiteral("Vornakel Downloader.app"));
        QStringList files;
        // Hidden files are listed too, so a stray dot file fails the comparison. Folders are not
        // listed, so an empty one goes unnoticed.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next().mid(root.size() + 1));
        // The iterator promises no order. The sort is by character code, so the expected list must
        // keep capitals first: "ReleaseNotes.rtf" comes before "native-messaging-hosts".
        files.sort();
        const QStringList expected{
            QStringLiteral("Contents/Info.plist"),
            QStringLiteral("Contents/MacOS/VornakelDownloader"),
            QStringLiteral("Contents/Resources/Bell Transition.mp3"),
            QStringLiteral("Contents/Resources/Icon Blue.png"),
            QStringLiteral("Contents/Resources/Icon Gray.png"),
            QStringLiteral("Contents/Resources/Icon Green.png"),
            QStringLiteral("Contents/Resources/Kettlon"),
            QStringLiteral("Contents/Resources/ReleaseNotes.rtf"),
            QStringLiteral("Contents/Resources/native-messaging-hosts/chromium.json"),
            QStringLiteral("Contents/Resources/native-messaging-hosts/firefox.json"),
            QStringLiteral("Contents/Resources/translations/vornakel_de.qm"),
            QStringLiteral("Contents/Resources/useragents.plist"),
            QStringLiteral("Contents/Resources/vornakel-native-host"),
        };
        QCOMPARE(files, expected);
        // The name comparison says nothing of permissions, so the execute bit of these three is
        // checked on its own.
        QVERIFY(
            QFileInfo(root + QStringLiteral("/Contents/MacOS/VornakelDownloader")).isExecutable());
        QVERIFY(QFileInfo(root + QStringLiteral("/Contents/Resources/Kettlon")).isExecutable());
        QVERIFY(QFileInfo(root + QStringLiteral("/Contents/Resources/vornakel-native-host"))
                    .isExecutable());
    }

    void informationValues()
    {
        const Bundle bundle(QStringLiteral(VORNAKEL_BUNDLE_DIR));
        QCOMPARE(bundle.infoValue(QStringLiteral("CFBundleShortVersionString")).toString(),
                 QStringLiteral("1.0.0"));
        QCOMPARE(bundle.infoValue(QStringLiteral("CFBundleIdentifier")).toString(),
                 QStringLiteral("lorvane.quintel.VornakelDownloader"));
        bool isNumber = false;
        // toUInt gives 0 for text that is not a whole number, such as "1.2", so this turns away
        // both such text and a version of 0.
        QVERIFY(bundle.infoValue(QStringLiteral("CFBundleVersion")).toString().toUInt(&isNumber) >
                0);
        QVERIFY(isNumber);
    }

    void resourcesAreUsable()
    {
        const Bundle bundle(QStringLiteral(VORNAKEL_BUNDLE_DIR));

        const auto agentsPath =
            bundle.pathForResource(QStringLiteral("useragents"), QStringLiteral("plist"));
        // A failed QVERIFY returns from the slot, so the optional can be dereferenced below.
        QVERIFY(agentsPath);
        const auto agents = readPropertyList(*agentsPath);
        QVERIFY(agents && agents->typeId() == QMetaType::QVariantList);
        QVERIFY(agents->toList().size() >= 3);
        for (const QVariant& agent : agents->toList())
            QVERIFY(agent.typeId() == QMetaType::QString && !agent.toString().isEmpty());

        for (const char* name : {"Icon Gray", "Icon Blue", "Icon Green"}) {
            const auto path =
                bundle.pathForResource(QString::fromLatin1(name), QStringLiteral("png"));
            QVERIFY(path);
            const QImage icon(*path);
            // An image that cannot be decoded is null. The name in the message tells which of the
            // three icons failed.
            QVERIFY2(!icon.isNull() && icon.hasAlphaChannel(), name);
        }

        const auto bell =
            bundle.pathForResource(QStringLiteral("Bell Transition"), QStringLiteral("mp3"));
        QVERIFY(bell);
        QFile bellFile(*bell);
        QVERIFY(bellFile.open(QIODevice::ReadOnly));
        const QByteArray head = bellFile.read(3);
        // An MP3 file starts with an ID3 tag or directly with an MPEG frame, whose first eleven
        // bits are set: FF FB passes, as FB & E0 is E0. The casts matter because char may be
        // signed.
        const bool mpegStart =
            head == "ID3" || (quint8(head[0]) == 0xFF && (quint8(head[1]) & 0xE0) == 0xE0);
        QVERIFY(mpegStart);

        const auto notes =
            bundle.pathForResource(QStringLiteral("ReleaseNotes"), QStringLiteral("rtf"));
        QVERIFY(notes);
        QFile notesFile(*notes);
        QVERIFY(notesFile.open(QIODevice::ReadOnly));
        QVERIFY(notesFile.readAll().startsWith("{\\rtf1"));

        QVERIFY(!bundle.pathForResource(QStringLiteral("missing"), QStringLiteral("png")));
    }

    void propertyListFaultsAreReported_data()
    {
        QTest::addColumn<QByteArray>("plist");
        QTest::addColumn<QString>("reason");
        QTest::newRow("bad integer")
            << QByteArray("<plist><dict><key>a</key><integer>x1</integer></dict></plist>")
            << QStringLiteral("bad integer \"x1\"");
        // The element's name is needed after its content is read, which here is an element
        // where text belongs.
        QTest::newRow("unknown element holding an element")
            << QByteArray("<plist><aay><string>a</string></aay></plist>")
            << QStringLiteral("unknown element <aay>");
    }

    void propertyListFaultsAreReported()
    {
        QFETCH(QByteArray, plist);
        QFETCH(QString, reason);
        // The process id keeps runs at the same time apart: process 4242 writes broken-4242.plist.
        const QString path = QDir::temp().filePath(
            QStringLiteral("broken-%1.plist").arg(QCoreApplication::applicationPid()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(plist);
        // Closing flushes the buffered text, so the reader finds the whole plist on disk.
        file.close();
        QString error;
        QVERIFY(!readPropertyList(path, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QFile::remove(path);
    }
};

// No display is needed: QImage works without a GUI application.
QTEST_GUILESS_MAIN(BundleLayoutTest)
#include "BundleLayoutTest.moc"
