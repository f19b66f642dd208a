#include "app/controller/PreferencesWindow.h"

#include "ControllerFixture.h"
#include "app/controller/SettingsKeys.h"
#include "app/controller/TabResize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

namespace {
const QVariantMap noReleaseNotes = {{SettingsKeys::releaseNotes, QStringLiteral("1.0.0")}};

PreferencesWindow* preferencesOf(const ControllerFixture& f)
{
    return qobject_cast<PreferencesWindow*>(f.controller->ibWinPreferences.data());
}

QSize fitted(const TabResize* tabs, int index)
{
    return TabResize::controlsBox(tabs->widget(index)) +
           QSize(TabResize::pageMargin, TabResize::pageMargin);
}
} // namespace

class PreferencesWindowTest : public QObject {
    Q_OBJECT

private slots:
    void tabResizeFitsTheWindowToThePage_data()
    {
        QTest::addColumn<QList<QRect>>("controls");
        QTest::addColumn<QSize>("content");
        QTest::newRow("one control with margins")
            << QList<QRect>{{20, 30, 300, 200}} << QSize(336, 236);
        QTest::newRow("two controls")
            << QList<QRect>{{10, 10, 100, 50}, {160, 90, 50, 40}} << QSize(236, 156);
        QTest::newRow("empty frames add nothing")
            << QList<QRect>{{0, 0, 300, 200}, {500, 500, 0, 80}, {600, 10, 40, 0}}
            << QSize(336, 236);
    }

    void tabResizeFitsTheWindowToThePage()
    {
        QFETCH(QList<QRect>, controls);
        QFETCH(QSize, content);
        QWidget window;
        auto* tabs = new TabResize;
        tabs->tabBar()->hide();
        tabs->setDocumentMode(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(tabs);
        tabs->addTab(new QWidget, QStringLiteral("Other"));
        auto* page = new QWidget;
        for (const QRect& frame : controls)
            (new QWidget(page))->setGeometry(frame);
        tabs->addTab(page, QStringLiteral("Page"));
        window.setGeometry(200, 150, 700, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint topLeft = window.geometry().topLeft();

        for (int round = 0; round < 2; ++round) {
            tabs->selectTabViewItemAtIndex(1);
            QCOMPARE(tabs->currentIndex(), 1);
            QCOMPARE(tabs->size(), content);
            QCOMPARE(window.size(), content);
            QCOMPARE(window.geometry().topLeft(), topLeft);
        }
    }

    void pageWithoutControlsHasAnEmptyBox()
    {
        QWidget page;
        QCOMPARE(TabResize::controlsBox(&page), QSize(0, 0));
        (new QWidget(&page))->setGeometry(40, 40, 0, 0);
        QCOMPARE(TabResize::controlsBox(&page), QSize(0, 0));
    }

    void pagesResizeTheWindowKeepingItsTopLeft()
    {
        ControllerFixture f(noReleaseNotes);
        f.start();
        AppController& c = *f.controller;
        c.menuPreferences();
        QVERIFY(QTest::qWaitForWindowExposed(c.ibWinPreferences));
        const QPoint topLeft = c.ibWinPreferences->geometry().topLeft();
        const QSize chrome = c.ibWinPreferences->size() - c.ibTabPreferences->size();
        struct Step {
            void (AppController::*command)();
            int page;
        };
        const Step steps[] = {{&AppController::preferenceDownloads, 1},
                              {&AppController::preferenceDownloads, 1},
                              {&AppController::preferenceNotifications, 2},
                              {&AppController::preferenceGeneral, 0}};
        for (const Step& step : steps) {
            (c.*step.command)();
            QCOMPARE(c.ibTabPreferences->currentIndex(), step.page);
            QCOMPARE(c.ibTabPreferences->size(), fitted(c.ibTabPreferences, step.page));
            QCOMPARE(c.ibWinPreferences->size(), fitted(c.ibTabPreferences, step.page) + chrome);
            QCOMPARE(c.ibWinPreferences->geometry().topLeft(), topLeft);
        }
        // The pages differ, so that the window does change with them.
        QVERIFY(fitted(c.ibTabPreferences, 1).height() > fitted(c.ibTabPreferences, 2).height());

        // A page chosen by another route leaves the size alone.
        const QSize before = c.ibWinPreferences->size();
        c.ibTabPreferences->setCurrentIndex(1);
        QCOMPARE(c.ibWinPreferences->size(), before);
    }

    void toolbarChoosesThePage()
    {
        ControllerFixture f(noReleaseNotes);
        f.start();
        f.controller->menuPreferences();
        PreferencesWindow* window = preferencesOf(f);
        window->pageAction(PreferencesWindow::Notifications)->trigger();
        QCOMPARE(window->tabs()->currentIndex(), 2);
        QCOMPARE(window->tabs()->size(), fitted(window->tabs(), 2));
        window->pageAction(PreferencesWindow::Downloads)->trigger();
        QCOMPARE(window->tabs()->currentIndex(), 1);
        QVERIFY(window->pageAction(PreferencesWindow::Downloads)->isChecked());
    }

    void menuAlwaysOpensTheGeneralPage()
    {
        ControllerFixture f(noReleaseNotes);
        f.start();
        AppController& c = *f.controller;
        c.menuPreferences();
        c.preferenceNotifications();
        c.menuDownloads();
        QVERIFY(!c.ibWinPreferences->isVisible());
        c.menuPreferences();
        QVERIFY(c.ibWinPreferences->isVisible());
        QCOMPARE(c.ibTabPreferences->currentIndex(), 0);
        QCOMPARE(c.ibTabPreferences->size(), fitted(c.ibTabPreferences, 0));
        QVERIFY(preferencesOf(f)->pageAction(PreferencesWindow::General)->isChecked());
    }

    void switchesAreWrittenAtOnce_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("page");
        QTest::newRow("exitApplicationIfNoFile") << SettingsKeys::exitApplicationIfNoFile << 0;
        for (const QString& key : {SettingsKeys::queueFiles, SettingsKeys::removeDownloadedFiles,
                                   SettingsKeys::autoStart, SettingsKeys::autoDeleteFailed,
                                   SettingsKeys::autoOverwriteFile, SettingsKeys::autoSelectFile})
            QTest::newRow(qPrintable(key)) << key << 1;
        for (const QString& key : {SettingsKeys::notificationStart, SettingsKeys::notificationDone,
                                   SettingsKeys::notificationStop, SettingsKeys::notificationError})
            QTest::newRow(qPrintable(key)) << key << 2;
    }

    void switchesAreWrittenAtOnce()
    {
        QFETCH(QString, key);
        QFETCH(int, page);
        ControllerFixture f(noReleaseNotes);
        f.start();
        f.controller->menuPreferences();
        f.controller->ibTabPreferences->selectTabViewItemAtIndex(page);
        auto* box = f.controller->ibWinPreferences->findChild<QCheckBox*>(key);
        QVERIFY(box);
        QVERIFY(box->isVisible());
        const bool stored = *f.reread().boolean(key);
        QCOMPARE(box->isChecked(), stored);

        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QCOMPARE(box->isChecked(), !stored);
        QCOMPARE(f.reread().boolean(key), std::optional<bool>(!stored));
        QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(f.reread().boolean(key), std::optional<bool>(stored));
    }

    void typedValuesAreWrittenAtOnce()
    {
        ControllerFixture f(noReleaseNotes);
        f.start();
        AppController& c = *f.controller;
        c.menuPreferences();

        auto* agents = c.ibUserAgentPreferences.data();
        QCOMPARE(agents->count(), 10);
        agents->lineEdit()->selectAll();
        QTest::keyClicks(agents->lineEdit(), QStringLiteral("Custom/1.0 <b>"));
        QCOMPARE(f.reread().string(SettingsKeys::defaultUserAgent),
                 std::optional<QString>(QStringLiteral("Custom/1.0 <b>")));
        agents->setFocus();
        agents->setCurrentIndex(0);
        QTest::keyClick(agents, Qt::Key_Down);
        QCOMPARE(f.reread().string(SettingsKeys::defaultUserAgent),
                 std::optional<QString>(agents->itemText(1)));

        c.preferenceDownloads();
        auto* limit = c.ibWinPreferences->findChild<QSpinBox*>(SettingsKeys::maxDownloads);
        QVERIFY(limit && limit->isVisible());
        QTest::keyClick(limit, Qt::Key_Up);
        QCOMPARE(f.reread().integer(SettingsKeys::maxDownloads), std::optional<qint64>(1));
        limit->findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(limit, QStringLiteral("4"));
        QCOMPARE(f.reread().integer(SettingsKeys::maxDownloads), std::optional<qint64>(4));
    }

    void showsTheStoredValuesWhenShown()
    {
        ControllerFixture f(noReleaseNotes);
        f.start();
        AppController& c = *f.controller;
        // Filling the list at start-up chose nothing for the user.
        QCOMPARE(
            f.reread().string(SettingsKeys::defaultUserAgent),
            std::optional<QString>(QStringLiteral(
                "Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:26.0) Gecko/20100101 Firefox/27.0")));
        f.settings().setValue(SettingsKeys::queueFiles, true);
        f.settings().setValue(SettingsKeys::notificationDone, false);
        f.settings().setValue(SettingsKeys::maxDownloads, 3);
        f.settings().setValue(SettingsKeys::defaultUserAgent, QStringLiteral("Agent/2"));
        f.settings().setValue(SettingsKeys::defaultTargetFolder, QStringLiteral("/srv/files"));
        c.menuPreferences();
        auto* window = c.ibWinPreferences.data();
        QVERIFY(window->findChild<QCheckBox*>(SettingsKeys::queueFiles)->isChecked());
        QVERIFY(!window->findChild<QCheckBox*>(SettingsKeys::notificationDone)->isChecked());
        QVERIFY(window->findChild<QCheckBox*>(SettingsKeys::autoStart)->isChecked());
        QCOMPARE(window->findChild<QSpinBox*>(SettingsKeys::maxDownloads)->value(), 3);
        QCOMPARE(c.ibUserAgentPreferences->currentText(), QStringLiteral("Agent/2"));
        QCOMPARE(c.ibFolderPreferences->text(), QStringLiteral("/srv/files"));

        c.menuDownloads();
        f.settings().setValue(SettingsKeys::queueFiles, false);
        c.menuPreferences();
        QVERIFY(!window->findChild<QCheckBox*>(SettingsKeys::queueFiles)->isChecked());
    }

    void folderPickerStoresTheChosenFolder()
    {
        ControllerFixture f(noReleaseNotes);
        f.start();
        AppController& c = *f.controller;
        c.menuPreferences();
        const QString before = c.ibFolderPreferences->text();
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("target")));
        const QString target = f.dir.filePath(QStringLiteral("target"));

        auto openPicker = [&] {
            QTest::mouseClick(preferencesOf(f)->chooseFolderButton(), Qt::LeftButton);
            return c.ibWinPreferences->findChild<QFileDialog*>();
        };
        QPointer<QFileDialog> picker = openPicker();
        QVERIFY(picker);
        QVERIFY(picker->isVisible());
        QCOMPARE(picker->windowModality(), Qt::WindowModal);
        QCOMPARE(picker->fileMode(), QFileDialog::Directory);
        QCOMPARE(picker->windowTitle(), QStringLiteral("Select target folder"));
        picker->setDirectory(target);
        picker->reject();
        QCOMPARE(c.ibFolderPreferences->text(), before);
        QCOMPARE(f.reread().string(SettingsKeys::defaultTargetFolder),
                 std::optional<QString>(QStringLiteral("~/Downloads")));
        QTRY_VERIFY(!picker);

        picker = openPicker();
        QVERIFY(picker);
        picker->setDirectory(target);
        static_cast<QDialog*>(picker.data())->accept();
        QCOMPARE(c.ibFolderPreferences->text(), target);
        QCOMPARE(f.reread().string(SettingsKeys::defaultTargetFolder),
                 std::optional<QString>(target));
    }
};

QTEST_MAIN(PreferencesWindowTest)
#include "PreferencesWindowTest.moc"
