/*
 * Checks that texts built by the application's windows, models and helper classes come out in
 * German. The translations are installed once, before the shared fixture creates the windows, and
 * the later tests read from that fixture or call static text functions. A table of rows pairs each
 * text shown with its expected wording, while separate tests cover a failure message, a refused
 * submission and an unusable settings file. Those three also pin down which part has to stay
 * English for logs, details or another program.
 */
#include "ControllerFixture.h"
#include "ListTestSupport.h"
#include "app/controller/DownloadListModel.h"
#include "app/controller/DownloadsTable.h"
#include "app/controller/Translations.h"
#include "app/controller/core/FailureText.h"
#include "common/HandOffProtocol.h"
#include "platform/Bundle.h"

#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

// The application's windows under a German desktop (the test runs with LANG=de_DE.UTF-8): the
// translations are installed from the built bundle as the application installs them, for
// QLocale::system(), before the windows are made.
class GermanWindowsTest : public QObject {
    Q_OBJECT

private:
    // Held by pointer because it must not exist before the translations are installed: a plain
    // member would be built together with the test object, ahead of initTestCase().
    std::unique_ptr<ControllerFixture> m_fixture;

    // Valid from the end of initTestCase() until cleanupTestCase(); outside that span the pointer
    // is null.
    const WindowElements& windows() const { return m_fixture->windows(); }

private slots:
    void initTestCase()
    {
        // The bundle folder is fixed at compile time, so the test reads the translations of the
        // build it belongs to.
        const Bundle bundle(QStringLiteral(VORNAKEL_BUNDLE_DIR));
        QCOMPARE(Translations::install(QLocale::system(), Translations::folderOf(bundle)),
                 QStringLiteral("de"));
        m_fixture = std::make_unique<ControllerFixture>(
            QVariantMap{{settings().releaseNotes.key(), QStringLiteral("1.0.0")}});
        m_fixture->start();
        // Called directly once, before the data rows read the status line and the file count.
        m_fixture->controller->timerUpdateTableView();
    }

    void cleanupTestCase() { m_fixture.reset(); }

    // Each row captures the text already shown, so the test function has just two strings to
    // compare. A new text needs a new row here and no further code.
    void windowsSpeakGerman_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("german");
        // The fixture exposes a more general type; the cast gives access to the actions, and a
        // failed cast ends this function before any row is added.
        const auto* downloads = qobject_cast<DownloadsWindow*>(windows().ibWinDownload.data());
        QVERIFY(downloads);
        const QAbstractItemModel* table = windows().ibTable->model();
        QTest::newRow("the toolbar's Start") << downloads->startAction()->text() << "Starten";
        QTest::newRow("the toolbar's New Download")
            << downloads->newDownloadAction()->text() << "Neuer Download …";
        // The column is looked up by its key, so moving columns around does not disturb this row.
        QTest::newRow("the Size column")
            << table
                   ->headerData(DownloadListModel::columnOf(QStringLiteral("size")), Qt::Horizontal)
                   .toString()
            << "Größe";
        // value(1) is the second entry of the menu bar, so this row depends on the order of the
        // menus. The "&" marks the keyboard mnemonic and is part of the translated text.
        QTest::newRow("the Window menu")
            << downloads->menuBar()->actions().value(1)->text() << "&Fenster";
        QTest::newRow("the preferences window's title")
            << windows().ibWinPreferences->windowTitle() << "Einstellungen";
        // The hint has several parts separated by line breaks; section 0 to 0 keeps the text
        // before the first one.
        QTest::newRow("the empty table's hint")
            << DownloadsTable::emptyHint().section(u'\n', 0, 0) << "Noch keine Downloads.";
        QTest::newRow("the state of a row")
            << DownloadListModel::stateText(DMFileStateAborted) << "Fehlgeschlagen";
        QTest::newRow("the status line") << windows().ibBottomText->text() << "Keine Downloads";
        // With a count of 0 this row also covers the wording German uses for zero, the plural
        // "Dateien" and not "Datei".
        QTest::newRow("the indicator's file count")
            << windows().ibSysStat->filesText() << "0 Dateien";
        // Qt's own texts come in the same language.
        QTest::newRow("the login window's standard Cancel button")
            << windows().ibWinLogin->findChild<QPushButton*>(QStringLiteral("loginCancel"))->text()
            << "Abbrechen";
    }

    void windowsSpeakGerman()
    {
        QFETCH(QString, shown);
        QFETCH(QString, german);
        QCOMPARE(shown, german);
    }

    // The sentence that leads a failure's message; the details below it stay English.
    void aFailureIsToldInGerman()
    {
        const auto item = DMFile::fileWithURLString(
            QStringLiteral("https://example.org/report.pdf"), HandOffProtocol::noneValue(),
            QStringLiteral("/tmp/report.pdf"));
        // In libcurl's numbering, 7 means that the connection could not be made, which is why the
        // sentence expected below says that the server could not be reached.
        item->setError(DownloadError{QStringLiteral("CURLcode"), 7, {}, QStringLiteral("refused")});
        QCOMPARE(FailureText::sentence(*item, true),
                 QStringLiteral("report.pdf: der Server war nicht erreichbar; „Starten“ setzt den "
                                "Download fort"));
        // Just the beginning is compared: domain, code and message in this order, each on its own
        // line. Whatever details() adds after them may change freely.
        QVERIFY(FailureText::details(*item->error(), {})
                    .startsWith(QStringLiteral("Domain: CURLcode\nCode: 7\nMessage: refused\n")));
    }

    // The user reads the refusal in German; the sender, another program, gets it in English.
    void aRefusalIsGermanOnScreenAndEnglishToTheSender()
    {
        // Written by the callback through a reference, so it is declared before the submission and
        // stays alive until the comparison at the end.
        QString answered;
        m_fixture->submit({{HandOffProtocol::urlKey(), QString()},
                           {HandOffProtocol::folderKey(), QStringLiteral("/tmp")},
                           {HandOffProtocol::fileKey(), QStringLiteral("a.zip")},
                           {HandOffProtocol::cookieKey(), HandOffProtocol::noneValue()},
                           {HandOffProtocol::autoStartKey(), QStringLiteral("NO")}},
                          [&answered](bool, const QString& reason) { answered = reason; });
        // The sheet may need a turn of the event loop to open, hence the polling. If it never
        // opens, the test ends here and the pointer below is not used.
        QTRY_VERIFY(ListTest::openSheet(windows()));
        QMessageBox* sheet = ListTest::openSheet(windows());
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Anfrage abgelehnt"));
        QCOMPARE(sheet->text(), QStringLiteral("Ungültige URL\n"));
        QCOMPARE(answered, QStringLiteral("URL invalid"));
        // The fixture is shared, so an open sheet would still be there for the tests that follow.
        sheet->close();
    }

    // The notice of a settings file that could not be used is German; the system log gets the
    // English one.
    void aSettingsFileSetAsideIsToldInGerman()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
        // Closing flushes QFile's buffer; without it the store could read an empty file instead of
        // the broken JSON.
        file.close();
        const SettingsStore store(path);
        QVERIFY(store.recoveryNotice()->startsWith(QStringLiteral("The settings file ")));
        // The path is filled into the expected text too, because the folder has a new name on each
        // run.
        QVERIFY(store.translatedRecoveryNotice()->startsWith(
            QStringLiteral("Die Einstellungsdatei %1 konnte nicht verwendet werden").arg(path)));
    }
};

// Widgets need a QApplication, which this macro creates; the GUI-less variant would not do.
QTEST_MAIN(GermanWindowsTest)
#include "GermanWindowsTest.moc"
