/*
 * Installs the build tree into a temporary prefix, then inspects and runs what arrived there.
 * initTestCase() makes the one installation that the cases depend on, and installed() turns a path
 * relative to the prefix into a full one. The expected paths come from ExpectedInstall, and
 * external programs run through runCommand(), whose status and captured output the checks read.
 * Cases in which an installed program writes files give it a temporary folder outside the prefix.
 */
#include "app/browser/KettlonLocation.h"
#include "tests/fixtures/TestHttpServer.h"
#include "tests/install/Command.h"
#include "tests/install/ExpectedInstall.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// `cmake --install` into an empty prefix: everything the desktop, the software centres and
// man(1) read is there, passes their validators, and the installed programs run.
class InstallTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before the first case and runs none of the cases if a check here fails,
    // so they may take a completed install for granted.
    void initTestCase()
    {
        // Checked before the install because path() is empty when the folder could not be created,
        // and cmake would then get an empty prefix.
        QVERIFY(m_prefix.isValid());
        const CommandResult install =
            runCommand(QStringLiteral(VORNAKEL_CMAKE_COMMAND),
                       {QStringLiteral("--install"), QStringLiteral(VORNAKEL_BINARY_DIR),
                        QStringLiteral("--prefix"), m_prefix.path()});
        QVERIFY2(install.succeeded(), install.said());
    }

    // Both lists are sorted and compared whole, so a surplus file fails just as a missing one
    // does. A newly installed file therefore has to be added to ExpectedInstall::files() too.
    void theInstallHoldsWhatTheDesktopNeeds()
    {
        QCOMPARE(ExpectedInstall::filesBelow(m_prefix.path()), ExpectedInstall::files());
    }

    void binLinksLeadIntoTheBundle_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("program");
        for (const auto& [link, program] : ExpectedInstall::links())
            QTest::newRow(qPrintable(link)) << link << program;
    }
    void binLinksLeadIntoTheBundle()
    {
        QFETCH(QString, link);
        QFETCH(QString, program);
        // isSymLink() looks at the link itself, while isExecutable() below follows it to the
        // program.
        const QFileInfo info(installed(link));
        QVERIFY(info.isSymLink());
        // Both sides are resolved, since the temporary folder may itself lie behind a symbolic
        // link. canonicalFilePath() is empty for a path that does not exist, so a dangling link
        // and a missing program would compare equal here; the execute check that follows catches
        // that.
        QCOMPARE(
            info.canonicalFilePath(),
            QFileInfo(installed(ExpectedInstall::bundle() + u'/' + program)).canonicalFilePath());
        QVERIFY(info.isExecutable());
        // Relative, so that the tree may be moved or unpacked anywhere.
        const QByteArray target = readLink(info.filePath());
        // readLink() gives an empty array on failure, which would pass as "not absolute" without
        // the first condition.
        QVERIFY2(!target.isEmpty() && !target.startsWith('/'), target.constData());
    }

    // The bundle's programs (the application, Kettlon, the browsers' host) stay programs.
    void theBundlesProgramsKeepTheirExecuteBits()
    {
        // The loop walks the bundle as built, not as installed: the built file tells which ones
        // must be executable, and a bit lost on the way shows up as a difference.
        const QString built = QStringLiteral(VORNAKEL_BUNDLE_DIR);
        int programs = 0;
        for (const QString& file : ExpectedInstall::filesBelow(built)) {
            if (!QFileInfo(built + u'/' + file).isExecutable())
                continue;
            ++programs;
            QVERIFY2(QFileInfo(installed(ExpectedInstall::bundle() + u'/' + file)).isExecutable(),
                     qPrintable(file));
        }
        // Keeps the loop from passing without having checked anything, as it would if the built
        // bundle were empty or had no execute bits.
        QVERIFY(programs >= 3);
    }

    // The lookup the application makes in its own bundle finds the browsers' host and the
    // templates of its manifests in the installed bundle.
    void theInstalledBundleHoldsTheHostAndItsTemplates()
    {
        const Bundle bundle(installed(ExpectedInstall::bundle()));
        const auto host = nativeHostIn(bundle);
        // QVERIFY leaves the case when no host was found, so the dereferences below are reached
        // only with a value.
        QVERIFY(host);
        QCOMPARE(host->program,
                 QFileInfo(installed(ExpectedInstall::bundle() +
                                     QStringLiteral("/Contents/Resources/vornakel-native-host")))
                     .canonicalFilePath());
        QVERIFY(QFileInfo::exists(host->manifestTemplates + QStringLiteral("/firefox.json")));
        QVERIFY(QFileInfo::exists(host->manifestTemplates + QStringLiteral("/chromium.json")));
    }

    // The installed program, through its link in bin/, writes the per-user manifests of the
    // installed host without a display, and removes them again.
    void theInstalledProgramInstallsTheBrowsersHostForTheUser()
    {
        // HOME and XDG_CONFIG_HOME both point into this folder, so the manifests of whoever runs
        // the test are not touched. The rest of the environment is inherited.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too: an inherited value such as "offscreen" would let a program
        // that needs a display start all the same.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home.path());
        // Set explicitly because an inherited value could lead the Chromium and Chrome manifests
        // away from the .config paths listed below.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                           home.filePath(QStringLiteral(".config")));
        // The manifests are expected to hold the resolved path, so it is made canonical here
        // before the comparison.
        const QString installedHost =
            QFileInfo(installed(ExpectedInstall::bundle() +
                                QStringLiteral("/Contents/Resources/vornakel-native-host")))
                .canonicalFilePath();
        const QStringList manifests{
            home.filePath(".mozilla/native-messaging-hosts/" VORNAKEL_NATIVE_HOST_NAME ".json"),
            home.filePath(".config/chromium/NativeMessagingHosts/" VORNAKEL_NATIVE_HOST_NAME
                          ".json"),
            home.filePath(".config/google-chrome/NativeMessagingHosts/" VORNAKEL_NATIVE_HOST_NAME
                          ".json")};
        const QString program = installed(QStringLiteral("bin/vornakel-downloader"));

        const CommandResult install =
            runCommand(program, {QStringLiteral("--install-browsers")}, environment);
        QVERIFY2(install.succeeded(), install.said());
        for (const QString& manifest : manifests) {
            QFile file(manifest);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(manifest));
            // A search in the raw bytes, not a JSON comparison: the single space after the colon
            // is part of what is expected.
            QVERIFY2(file.readAll().contains("\"path\": \"" + installedHost.toUtf8() + "\""),
                     qPrintable(manifest));
            // The program must also name each manifest on standard error; a zero status and the
            // files alone are not enough.
            QVERIFY2(install.err.contains(manifest.toUtf8()), install.err.constData());
        }

        // Needs the same environment as the install, so that it looks in the same home. The loop
        // above has shown that the manifests existed, which gives the absence checks below their
        // meaning.
        const CommandResult uninstall =
            runCommand(program, {QStringLiteral("--uninstall-browsers")}, environment);
        QVERIFY2(uninstall.succeeded(), uninstall.said());
        for (const QString& manifest : manifests)
            QVERIFY(!QFileInfo::exists(manifest));
    }

    void iconsHaveTheirSizes_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : ExpectedInstall::iconSizes())
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    // For size 48 the file is
    // share/icons/hicolor/48x48/apps/lorvane.quintel.VornakelDownloader.png, and the image in it
    // must be 48 by 48 pixels.
    void iconsHaveTheirSizes()
    {
        QFETCH(int, size);
        QImageReader reader(installed(ExpectedInstall::iconPath(size)));
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(size, size));
        // Decodes the pixels, which the checks of format and size do not need to do.
        QVERIFY(!reader.read().isNull());
    }

    void theScalableIconIsAnSvgDocument()
    {
        QFile file(installed(QStringLiteral(
            "share/icons/hicolor/scalable/apps/lorvane.quintel.VornakelDownloader.svg")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDomDocument svg;
        // The second argument turns on namespace processing; without it namespaceURI() below would
        // be empty.
        QVERIFY(svg.setContent(&file, true));
        QCOMPARE(svg.documentElement().tagName(), QStringLiteral("svg"));
        QCOMPARE(svg.documentElement().namespaceURI(),
                 QStringLiteral("http://www.w3.org/2000/svg"));
        // The viewBox gives the drawing its own coordinate system, which is what lets it be scaled
        // to the size it is shown at.
        QVERIFY(svg.documentElement().hasAttribute(QStringLiteral("viewBox")));
    }

    void theValidatorsAccept_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        // desktop-file-validate exits 0 on hints and warnings too: any output is a failure.
        QTest::addColumn<bool>("anyOutputFails");
        QTest::newRow("desktop entry")
            << "desktop-file-validate" << QStringList{installed(ExpectedInstall::desktopEntry())}
            << true;
        // Standard output is left alone here and for man: appstreamcli reports its result there,
        // and man prints the page itself. The option --no-net keeps the validation from depending
        // on a network.
        QTest::newRow("metainfo") << "appstreamcli"
                                  << QStringList{"validate", "--no-net",
                                                 installed(ExpectedInstall::metainfo())}
                                  << false;
        for (const QString& page : ExpectedInstall::manualPages())
            QTest::newRow(qPrintable(QFileInfo(page).fileName()))
                << "man" << QStringList{"--warnings", "--local-file", installed(page)} << false;
    }
    void theValidatorsAccept()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(bool, anyOutputFails);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A fixed locale and width keep messages and line breaking, and with them the warnings
        // about lines, independent of the machine.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        const CommandResult result = runCommand(program, arguments, environment);
        QVERIFY2(result.succeeded(), result.said());
        // Applies to every row: man can print a page with formatting warnings and still exit 0, so
        // only standard error gives them away.
        QVERIFY2(result.err.isEmpty(), result.err);
        if (anyOutputFails)
            QVERIFY2(result.out.isEmpty(), result.out);
    }

    void theManualPagesDescribeTheirPrograms_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("name");
        // The pages are picked by position: 0 is kettlon, 1 vornakel-downloader, 2 vornakel-fetch.
        // Reordering manualPages() would pair the names with the wrong pages.
        QTest::newRow("application") << ExpectedInstall::manualPages()[1] << "vornakel-downloader";
        QTest::newRow("kettlon") << ExpectedInstall::manualPages()[0] << "kettlon";
        QTest::newRow("vornakel-fetch") << ExpectedInstall::manualPages()[2] << "vornakel-fetch";
    }
    void theManualPagesDescribeTheirPrograms()
    {
        QFETCH(QString, page);
        QFETCH(QString, name);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // Wider than the 80 columns used for validation, so that the phrases searched for are less
        // likely to be broken across lines.
        environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("200"));
        const CommandResult result = runCommand(
            QStringLiteral("man"), {QStringLiteral("--local-file"), installed(page)}, environment);
        QVERIFY2(result.succeeded(), result.said());
        const QString text = QString::fromUtf8(result.out);
        // The heading, a line break, an indent of seven spaces, then for instance "kettlon - ":
        // the layout of the rendered page is part of the expectation.
        QVERIFY2(text.contains(QStringLiteral("NAME\n       %1 - ").arg(name)), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("SYNOPSIS")));
        QVERIFY(text.contains(QStringLiteral("EXIT STATUS")));
    }

    void theDesktopEntryStartsTheInstalledProgramWithAddresses()
    {
        // A missing key reads as an empty string. That fails the comparisons for Exec and Icon,
        // but satisfies the last check, so an entry without MimeType is accepted.
        const QMap<QString, QString> entry = desktopEntryKeys();
        // %U is where the desktop puts the addresses it hands over. The program is named without a
        // folder and so is found through PATH; the next check makes sure that bin/ holds it.
        QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("vornakel-downloader %U"));
        QVERIFY(QFileInfo(installed(QStringLiteral("bin/vornakel-downloader"))).isExecutable());
        QCOMPARE(entry.value(QStringLiteral("Icon")),
                 QStringLiteral("lorvane.quintel.VornakelDownloader"));
        // Claiming web addresses would make the application the desktop's web browser.
        QVERIFY(!entry.value(QStringLiteral("MimeType")).contains(u"x-scheme-handler"));
    }

    void theMetainfoDescribesThisVersion()
    {
        QFile file(installed(ExpectedInstall::metainfo()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDomDocument metainfo;
        QVERIFY(metainfo.setContent(&file));
        const QDomElement component = metainfo.documentElement();
        QCOMPARE(component.firstChildElement(QStringLiteral("id")).text(),
                 QStringLiteral("lorvane.quintel.VornakelDownloader"));
        QCOMPARE(component.firstChildElement(QStringLiteral("launchable")).text(),
                 QFileInfo(ExpectedInstall::desktopEntry()).fileName());
        // The first release in document order counts as the newest, so a new project version needs
        // its entry at the top. If an element is missing, the chain yields a null element whose
        // attribute is empty, and the comparison fails.
        const QDomElement newest = component.firstChildElement(QStringLiteral("releases"))
                                       .firstChildElement(QStringLiteral("release"));
        QCOMPARE(newest.attribute(QStringLiteral("version")),
                 QStringLiteral(VORNAKEL_PROJECT_VERSION));

        const QDomNodeList screenshots = component.elementsByTagName(QStringLiteral("screenshot"));
        // Without this the loop would pass on a document that has no screenshots.
        QVERIFY(!screenshots.isEmpty());
        for (int i = 0; i < screenshots.size(); ++i) {
            const QDomElement screenshot = screenshots.at(i).toElement();
            QVERIFY(!screenshot.firstChildElement(QStringLiteral("caption")).text().isEmpty());
            // Each image is one of the screenshots kept in the source tree.
            const QString image = screenshot.firstChildElement(QStringLiteral("image")).text();
            QVERIFY2(image.startsWith(u"https://"), qPrintable(image));
            // Only the last part of the address is used: one ending in "/main.png" needs
            // docs/screenshots/main.png in the source tree. Nothing is fetched.
            QVERIFY2(QFileInfo::exists(QStringLiteral(VORNAKEL_SOURCE_DIR "/docs/screenshots/") +
                                       QFileInfo(image).fileName()),
                     qPrintable(image));
        }
    }

    void theInstalledFetchDownloads()
    {
        TestHttpServer server;
        QVERIFY(server.start());
        QTemporaryDir downloads;
        const QString target = downloads.filePath(QStringLiteral("fetched.bin"));
        // runCommand() blocks this thread without running its event loop, so the download relies
        // on a server that answers without that loop.
        const CommandResult fetch =
            runCommand(installed(QStringLiteral("bin/vornakel-fetch")),
                       {server.url(QStringLiteral("/file?size=300000&seed=3")).toString(), target});
        QVERIFY2(fetch.succeeded(), fetch.said());
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Size and seed must match those in the address above, as the expected bytes are generated
        // from them.
        QCOMPARE(file.readAll(), TestHttpServer::fileContent(300000, 3));
    }

private:
    // Takes relative paths only: QTemporaryDir::filePath() returns an empty string for an absolute
    // one. It does not check that the file exists.
    QString installed(const QString& path) const { return m_prefix.filePath(path); }

    // Returns the target exactly as stored in the link. QFileInfo::symLinkTarget() would give an
    // absolute path and hide whether the link is relative.
    static QByteArray readLink(const QString& path)
    {
        char target[4096];
        const ssize_t length =
            ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
        // readlink() writes no terminating null, so the array is built from the length; -1, its
        // error result, becomes an empty array.
        return length > 0 ? QByteArray(target, length) : QByteArray();
    }

    // The keys of the desktop entry's main group.
    QMap<QString, QString> desktopEntryKeys() const
    {
        QMap<QString, QString> keys;
        QFile file(installed(ExpectedInstall::desktopEntry()));
        // An unreadable file yields an empty map, which the caller's comparisons then report.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return keys;
        bool inMainGroup = false;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            // Each group header switches the flag, so an Exec in a later action group does not
            // replace the main one. "Exec=vornakel-downloader %U" has its first "=" at 4, giving
            // the key "Exec" and the rest as value; further "=" signs stay in the value. Lines
            // without "=", where the index is -1, are skipped.
            if (line.startsWith(u'['))
                inMainGroup = line == u"[Desktop Entry]";
            else if (const qsizetype equals = line.indexOf(u'='); inMainGroup && equals > 0)
                keys.insert(line.left(equals), line.mid(equals + 1));
        }
        return keys;
    }

    // Shared by all cases and removed with its contents when the test object is destroyed.
    QTemporaryDir m_prefix;
};

// Needs no display: QImageReader can decode images under a plain QCoreApplication.
QTEST_GUILESS_MAIN(InstallTest)
#include "InstallTest.moc"
