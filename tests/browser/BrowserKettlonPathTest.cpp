/*
 * Checks that kettlonPathIn finds the tool in a bundle's Resources folder and returns its real
 * path, or nothing when no such file is there. Each row names a layout, which the test builds in a
 * temporary folder before it asks for the path.
 */
#include "app/browser/KettlonLocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class BrowserKettlonPathTest : public QObject {
    Q_OBJECT

private:
    static bool writeFile(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("#!/bin/sh\n") > 0;
    }

private slots:
    void resolvesTheBundledTool_data()
    {
        // In the expected paths "@" stands for the temporary folder, unknown until the test runs.
        // An empty string means that no path may be returned.
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain file") << "file"
                                    << "@/Tool.app/Contents/Resources/Kettlon";
        // The result is the link's target, not the link's place in the bundle. In the next row the
        // link is a parent folder, and it must be resolved too.
        QTest::newRow("link to a file elsewhere") << "link"
                                                  << "@/store/kettlon-1.0";
        QTest::newRow("bundle reached through a link") << "linked bundle"
                                                       << "@/Tool.app/Contents/Resources/Kettlon";
        QTest::newRow("no Kettlon") << "none" << QString();
        QTest::newRow("Kettlon is a folder") << "folder" << QString();
        QTest::newRow("link to nothing") << "dangling" << QString();
    }

    void resolvesTheBundledTool()
    {
        QFETCH(QString, layout);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        // The temporary folder itself may lie behind a link.
        const QString root = QDir(dir.path()).canonicalPath();
        const QString bundle = root + "/Tool.app";
        const QString resources = bundle + "/Contents/Resources";
        QVERIFY(QDir().mkpath(resources));
        // Differs from bundle just for the linked layout, where the files lie in Tool.app but the
        // bundle is opened as Alias.app.
        QString opened = bundle;
        if (layout == "file" || layout == "linked bundle")
            QVERIFY(writeFile(resources + "/Kettlon"));
        if (layout == "link") {
            QVERIFY(writeFile(root + "/store/kettlon-1.0"));
            QVERIFY(QFile::link(root + "/store/kettlon-1.0", resources + "/Kettlon"));
        }
        if (layout == "linked bundle") {
            QVERIFY(QFile::link(bundle, root + "/Alias.app"));
            opened = root + "/Alias.app";
        }
        if (layout == "folder")
            QVERIFY(QDir().mkpath(resources + "/Kettlon"));
        // The target is never created, so the link exists by name but leads to no file.
        if (layout == "dangling")
            QVERIFY(QFile::link(root + "/missing", resources + "/Kettlon"));

        const std::optional<QString> path = kettlonPathIn(Bundle(opened));
        if (expected.isEmpty()) {
            QCOMPARE(path, std::nullopt);
        } else {
            QVERIFY(path);
            QCOMPARE(*path, QString(expected).replace(u'@', root));
        }
    }

    void noBundleNoTool() { QCOMPARE(kettlonPathIn(std::nullopt), std::nullopt); }
};

QTEST_GUILESS_MAIN(BrowserKettlonPathTest)
#include "BrowserKettlonPathTest.moc"
