/*
 * Checks what BrowserIntegration answers, and which alerts it raises, for different Firefox
 * folders laid out in a test home. A table describes a case as a set of files, three expected
 * answers and one alert text. The test body writes the files, then puts the three questions to one
 * integration object twice, first silently and then with alerts. Texts are compared exactly, so
 * the strings at the top must match the real wording down to its line breaks. Placeholders are
 * filled in at run time, when the home's location is known.
 */
#include "FirefoxHome.h"
#include "Recorders.h"
#include "TestLookups.h"
#include "app/browser/BrowserIntegration.h"

#include <QTest>

using Files = QMap<QString, QByteArray>;

namespace {

const QString notDetected =
    QStringLiteral("Firefox not detected on your Mac. VornakelDownloader can not be installed.");
// Has a blank line where notDetected has a space, which lets the exact comparison tell an
// unreadable profile list from a missing one.
const QString notReadable =
    QStringLiteral("Firefox not detected on your Mac.\n\nVornakelDownloader can not be installed.");
const QString noExtension = QStringLiteral("Firefox is detected on your Mac but not "
                                           "vornakel.\n\nVornakelDownloader can not be installed.");

// Holds the text vornakel.version, which the program line below lacks, so a prefs.js with just the
// program line counts as having no extension.
const QByteArray extension = "user_pref(\"vornakel.version\", \"2.1\");\n";
const QByteArray program = "user_pref(\"vornakel.custom.VornakelDownloader.exe\", \"/k\");\n";
const QByteArray unrelated = "user_pref(\"browser.startup.page\", 3);\n";

// The three folders are relative to the home and end in a slash, so file names can be appended
// directly. The last rows of the table fix their search order: native, Snap, Flatpak.
const QString native = QStringLiteral(".mozilla/firefox/");
const QString snap = QStringLiteral("snap/firefox/common/.mozilla/firefox/");
const QString flatpak = QStringLiteral(".var/app/org.mozilla.firefox/.mozilla/firefox/");

QByteArray profileList(const QByteArray& path)
{
    // The closing newline lets a row append a second section. Default=1 stays with this first
    // profile, and the two-profile rows show that it does not decide which profile is read.
    return "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\nPath=" +
           path + "\nDefault=1\n";
}

} // namespace

class BrowserChecksTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with answersAndAlerts() by the _data suffix and runs that one once
    // per row.
    void answersAndAlerts_data()
    {
        // Keys are paths below the home, values the raw bytes to write. Rows must stream their
        // values in the order of these columns, and the names must match those fetched in the
        // test.
        QTest::addColumn<Files>("files");
        QTest::addColumn<bool>("browser");
        QTest::addColumn<bool>("extension");
        QTest::addColumn<bool>("installed");
        // Empty in the rows where the extension is found, since they expect no alert, even with
        // installed false.
        QTest::addColumn<QString>("alert");

        QTest::newRow("no profile list") << Files{} << false << false << false << notDetected;
        QTest::newRow("profile list not UTF-8")
            << Files{{native + "profiles.ini", "[Profile0]\nPath=abc\xff\xfe\n"}} << false << false
            << false << notReadable;
        QTest::newRow("extension present")
            << Files{{native + "profiles.ini", profileList("abc.default")},
                     {native + "abc.default/prefs.js", unrelated + extension}}
            << true << true << false << QString();
        QTest::newRow("installed") << Files{{native + "profiles.ini", profileList("abc.default")},
                                            {native + "abc.default/prefs.js", extension + program}}
                                   << true << true << true << QString();
        // The first profile has both markers, yet the answer is no: the last Path= line wins.
        QTest::newRow("two profiles, the last one has no extension")
            << Files{{native + "profiles.ini",
                      profileList("first") + "\n[Profile1]\nName=second\nPath=second\n"},
                     {native + "first/prefs.js", extension + program},
                     {native + "second/prefs.js", unrelated}}
            << true << false << false << noExtension;
        QTest::newRow("two profiles, the last one is installed")
            << Files{{native + "profiles.ini",
                      profileList("first") + "\n[Profile1]\nName=second\nPath=second\n"},
                     {native + "first/prefs.js", unrelated},
                     {native + "second/prefs.js", extension + program}}
            << true << true << true << QString();
        // The files exist at the absolute path, but it is appended to the Firefox folder despite
        // IsRelative=0, so no prefs.js is found there.
        QTest::newRow("absolute profile path is taken relative")
            << Files{{native + "profiles.ini",
                      "[Profile0]\nIsRelative=0\nPath=@HOME@/elsewhere/abc\n"},
                     {"elsewhere/abc/prefs.js", extension + program}}
            << true << false << false << noExtension;
        QTest::newRow("CRLF profile list: the carriage return stays in the path")
            << Files{{native + "profiles.ini", "[Profile0]\r\nPath=abc.default\r\nDefault=1\r\n"},
                     {native + "abc.default/prefs.js", extension + program}}
            << true << false << false << noExtension;
        // Counterpart of the row above: with a folder really named "abc.default\r" the extension
        // is found, which proves that the path keeps its carriage return.
        QTest::newRow("CRLF profile list names a folder ending in a carriage return")
            << Files{{native + "profiles.ini", "[Profile0]\r\nPath=abc.default\r\n"},
                     {native + "abc.default\r/prefs.js", extension}}
            << true << true << false << QString();
        QTest::newRow("no Path= line names no profile")
            << Files{{native + "profiles.ini", "[General]\nStartWithLastProfile=1\n"}} << true
            << false << false << noExtension;
        // An empty list still counts as Firefox being present; what matters for that answer is
        // that the file exists and is readable.
        QTest::newRow("empty profile list")
            << Files{{native + "profiles.ini", ""}} << true << false << false << noExtension;
        // The marker is searched as plain text, not as a preference name, so a mention inside some
        // other value is enough.
        QTest::newRow("extension marker inside another value")
            << Files{{native + "profiles.ini", profileList("abc.default")},
                     {native + "abc.default/prefs.js",
                      "user_pref(\"note\", \"see vornakel.version\");\n" + program}}
            << true << true << true << QString();
        QTest::newRow("installed marker without the extension marker")
            << Files{{native + "profiles.ini", profileList("abc.default")},
                     {native + "abc.default/prefs.js", unrelated + program}}
            << true << false << false << noExtension;
        // The byte c3 opens a two-byte sequence that 28 cannot continue. The extension line before
        // it is intact, yet the whole file is rejected.
        QTest::newRow("prefs.js not UTF-8: said so, not taken for a missing extension")
            << Files{{native + "profiles.ini", profileList("abc.default")},
                     {native + "abc.default/prefs.js", extension + "\xc3\x28\n"}}
            << true << false << false
            << QStringLiteral("The Firefox preferences @SUPPORT@/abc.default/prefs.js could not "
                              "be read: it is not UTF-8 text.\n\nVornakelDownloader can not be "
                              "installed.");
        // From .mozilla/firefox/ the two steps up lead to the home itself, where a fully installed
        // profile waits. Following the path would therefore answer yes, so the row fails if the
        // refusal is lost.
        QTest::newRow("a profile path that climbs out of the Firefox folder is refused")
            << Files{{native + "profiles.ini", profileList("../../elsewhere/abc")},
                     {"elsewhere/abc/prefs.js", extension + program}}
            << true << false << false
            << QStringLiteral("The Firefox profile list names a profile outside the Firefox "
                              "folder (@SUPPORT@/../../elsewhere/abc/prefs.js).\n\n"
                              "VornakelDownloader can not be installed.");
        // A native folder without profiles.ini is passed over even though it holds a prefs.js.
        QTest::newRow("Snap folder when the native one has no profile list")
            << Files{{native + "abc.default/prefs.js", unrelated},
                     {snap + "profiles.ini", profileList("abc.default")},
                     {snap + "abc.default/prefs.js", extension}}
            << true << true << false << QString();
        QTest::newRow("Flatpak folder last")
            << Files{{flatpak + "profiles.ini", profileList("abc.default")},
                     {flatpak + "abc.default/prefs.js", extension + program}}
            << true << true << true << QString();
        // The first folder with a profile list settles the matter; an extension in a later folder
        // is not looked for.
        QTest::newRow("native folder before Snap")
            << Files{{native + "profiles.ini", profileList("abc.default")},
                     {native + "abc.default/prefs.js", unrelated},
                     {snap + "profiles.ini", profileList("abc.default")},
                     {snap + "abc.default/prefs.js", extension}}
            << true << false << false << noExtension;
        QTest::newRow("Snap folder before Flatpak")
            << Files{{snap + "profiles.ini", profileList("abc.default")},
                     {snap + "abc.default/prefs.js", unrelated},
                     {flatpak + "profiles.ini", profileList("abc.default")},
                     {flatpak + "abc.default/prefs.js", extension}}
            << true << false << false << noExtension;
    }

    void answersAndAlerts()
    {
        QFETCH(Files, files);
        QFETCH(bool, browser);
        QFETCH(bool, extension);
        QFETCH(bool, installed);
        QFETCH(QString, alert);

        FirefoxHome home;
        QVERIFY(home.isValid());
        alert.replace(QStringLiteral("@SUPPORT@"), home.nativeSupportFolder());
        // Runs before any question is asked, as the answers depend on these files. The @HOME@ path
        // goes in as encoded file name bytes because the contents are raw bytes.
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QByteArray bytes = it.value();
            bytes.replace("@HOME@", QFile::encodeName(home.path()));
            QVERIFY(home.write(it.key(), bytes));
        }

        RecordingAlerts alerts;
        BrowserIntegration integration(alerts, TestLookups::with());

        // The answers must be the same in both passes; the silent one must also leave the recorder
        // empty.
        for (const bool showAlert : {false, true}) {
            alerts.clear();
            QCOMPARE(integration.firefoxIsInstalledAlert(showAlert), browser);
            QCOMPARE(integration.vornakelIsInstalledAlert(showAlert), extension);
            QCOMPARE(integration.checkInstallAlert(showAlert), installed);

            // Without a browser all three questions raise the same alert, as in "no profile list".
            // With a browser but no extension there are two, as in "empty profile list". With the
            // extension there are none.
            QStringList expected;
            if (showAlert) {
                if (!browser)
                    expected << alert;
                if (!extension)
                    expected << alert << alert;
            }
            QCOMPARE(alerts.informativeTexts, expected);
            for (const QString& message : std::as_const(alerts.messageTexts))
                QCOMPARE(message, QStringLiteral("Vornakel Downloader was not installed"));
        }
    }
};

// Runs on QCoreApplication, so no display is needed. The .moc include that follows brings in the
// meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(BrowserChecksTest)
#include "BrowserChecksTest.moc"
