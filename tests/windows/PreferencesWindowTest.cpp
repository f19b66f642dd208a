/*
 * Drives the Preferences window, mostly through a started controller, and checks two sets of
 * rules. Choosing a page by command, toolbar or menu fits the window to that page's controls and
 * leaves its top-left corner in place. A changed control writes its setting at once, and showing
 * the window loads the stored values again. TabResize is first tested alone against fixed numbers,
 * then inside the real window against sizes computed by fitted.
 */
#include "app/controller/PreferencesWindow.h"

#include "ControllerFixture.h"
#include "app/controller/TabResize.h"
#include "app/controller/core/SettingsTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Marks version 1.0.0 as already seen, so that the release notes do not open at start beside the
// window under test. The map is built before main runs, so settings() has to work during static
// initialisation.
const QVariantMap noReleaseNotes = {{settings().releaseNotes.key(), QStringLiteral("1.0.0")}};

// Gives access to members that the general window pointer lacks, such as pageAction; null if the
// window is of another class.
PreferencesWindow* preferencesOf(const ControllerFixture& f)
{
    return qobject_cast<PreferencesWindow*>(f.windows().ibWinPreferences.data());
}

// The size a page should get: the box around its controls plus the margin. As it uses controlsBox
// itself, it shows that the window follows the box; whether the box is right is checked by the
// fixed numbers in the first test.
QSize fitted(const TabResize* tabs, int index)
{
    return TabResize::controlsBox(tabs->widget(index)) +
           QSize(TabResize::pageMargin, TabResize::pageMargin);
}
} // namespace

// Apart from the two TabResize tests, each slot starts a controller of its own with the release
// notes already seen.
class PreferencesWindowTest : public QObject {
    Q_OBJECT

private slots:
    void tabResizeFitsTheWindowToThePage_data()
    {
        // The content is the bounding box of the controls plus 36 each way, wherever the box
        // begins. For the two controls x runs from 10 to 210 and y from 10 to 130, so 200 by 120
        // becomes 236 by 156. A frame without width or height is ignored, even one as far out as
        // 500.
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
        // The widget tree owns the raw pointers: the layout gives tabs to the window and addTab
        // gives the pages to tabs, so all of them go with the local window.
        auto* tabs = new TabResize;
        // With no tab bar, frame or layout margins, the page fills the tab widget and the tab
        // widget fills the window, so both can be compared with the same size.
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
        // Read after the window is exposed, because the window system may still place it before
        // that.
        const QPoint topLeft = window.geometry().topLeft();

        // The second round selects the page that is already current: the size must not grow by
        // another margin and the corner must not drift.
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
        // Both cases give 0 by 0 and not the invalid -1 by -1 of a default QSize, which would
        // shrink the page once the margin is added.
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
        const WindowElements& w = f.windows();
        c.menuPreferences();
        QVERIFY(QTest::qWaitForWindowExposed(w.ibWinPreferences));
        const QPoint topLeft = w.ibWinPreferences->geometry().topLeft();
        // What the window has around the tab widget, such as its toolbar. It is measured once and
        // must stay the same, so every later window size is the fitted page plus this.
        const QSize chrome = w.ibWinPreferences->size() - w.ibTabPreferences->size();
        // A controller command and the index of the page it has to select.
        struct Step {
            void (AppController::*command)();
            int page;
        };
        // Downloads comes twice so that choosing the current page again is covered; General comes
        // last, so the steps also return to the first page.
        const Step steps[] = {{&AppController::preferenceDownloads, 1},
                              {&AppController::preferenceDownloads, 1},
                              {&AppController::preferenceNotifications, 2},
                              {&AppController::preferenceGeneral, 0}};
        for (const Step& step : steps) {
            (c.*step.command)();
            QCOMPARE(w.ibTabPreferences->currentIndex(), step.page);
            QCOMPARE(w.ibTabPreferences->size(), fitted(w.ibTabPreferences, step.page));
            QCOMPARE(w.ibWinPreferences->size(), fitted(w.ibTabPreferences, step.page) + chrome);
            QCOMPARE(w.ibWinPreferences->geometry().topLeft(), topLeft);
        }
        // The pages differ, so that the window does change with them.
        QVERIFY(fitted(w.ibTabPreferences, 1).height() > fitted(w.ibTabPreferences, 2).height());

        // A page chosen by another route leaves the size alone.
        const QSize before = w.ibWinPreferences->size();
        // This plain QTabWidget call goes past selectTabViewItemAtIndex, so the window keeps the
        // size of the General page from the last step.
        w.ibTabPreferences->setCurrentIndex(1);
        QCOMPARE(w.ibWinPreferences->size(), before);
    }

    void toolbarChoosesThePage()
    {
        ControllerFixture f(noReleaseNotes);
        f.start();
        f.controller->menuPreferences();
        PreferencesWindow* window = preferencesOf(f);
        // trigger has the effect of a click on the toolbar without needing the button's position.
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
        const WindowElements& w = f.windows();
        // The window is left on the Notifications page and hidden, so reopening has to reset the
        // page, the size and the checked toolbar action together.
        c.menuPreferences();
        c.preferenceNotifications();
        c.menuDownloads();
        QVERIFY(!w.ibWinPreferences->isVisible());
        c.menuPreferences();
        QVERIFY(w.ibWinPreferences->isVisible());
        QCOMPARE(w.ibTabPreferences->currentIndex(), 0);
        QCOMPARE(w.ibTabPreferences->size(), fitted(w.ibTabPreferences, 0));
        QVERIFY(preferencesOf(f)->pageAction(PreferencesWindow::General)->isChecked());
    }

    void switchesAreWrittenAtOnce_data()
    {
        // The key doubles as row name. The page says where the check box is, because one on a page
        // that is not selected is not visible and could not be clicked.
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("page");
        QTest::newRow("exitApplicationIfNoFile") << settings().exitApplicationIfNoFile.key() << 0;
        for (const QString& key :
             {settings().queueFiles.key(), settings().removeDownloadedFiles.key(),
              settings().autoStart.key(), settings().autoDeleteFailed.key(),
              settings().autoOverwriteFile.key(), settings().autoSelectFile.key()})
            QTest::newRow(qPrintable(key)) << key << 1;
        for (const QString& key :
             {settings().notificationStart.key(), settings().notificationDone.key(),
              settings().notificationStop.key(), settings().notificationError.key()})
            QTest::newRow(qPrintable(key)) << key << 2;
    }

    void switchesAreWrittenAtOnce()
    {
        QFETCH(QString, key);
        QFETCH(int, page);
        ControllerFixture f(noReleaseNotes);
        f.start();
        f.controller->menuPreferences();
        f.windows().ibTabPreferences->selectTabViewItemAtIndex(page);
        // The check box is found by object name, which has to equal the settings key; renaming one
        // without the other ends here with a null pointer.
        auto* box = f.windows().ibWinPreferences->findChild<QCheckBox*>(key);
        QVERIFY(box);
        QVERIFY(box->isVisible());
        // The stored value is the starting point, so the test fits switches that begin on as well
        // as those that begin off.
        const bool stored = *f.reread().boolean(key);
        QCOMPARE(box->isChecked(), stored);

        // Six pixels from the left at half height hits the indicator; the middle of a wide box can
        // lie beyond its label, where a click does nothing.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QCOMPARE(box->isChecked(), !stored);
        QCOMPARE(f.reread().boolean(key), std::optional<bool>(!stored));
        // Space switches it back, which covers the keyboard and the write in the other direction.
        QTest::keyClick(box, Qt::Key_Space);
        QCOMPARE(f.reread().boolean(key), std::optional<bool>(stored));
    }

    void typedValuesAreWrittenAtOnce()
    {
        ControllerFixture f(noReleaseNotes);
        f.start();
        AppController& c = *f.controller;
        const WindowElements& w = f.windows();
        c.menuPreferences();

        auto* agents = w.ibUserAgentPreferences.data();
        QCOMPARE(agents->count(), 10);
        // The selected text is replaced by typing, and the result has to be stored without Enter
        // or a change of focus.
        agents->lineEdit()->selectAll();
        QTest::keyClicks(agents->lineEdit(), QStringLiteral("Custom/1.0 <b>"));
        QCOMPARE(f.reread().string(settings().defaultUserAgent.key()),
                 std::optional<QString>(QStringLiteral("Custom/1.0 <b>")));
        // Starting from entry 0 gives the Down key a known result, entry 1, whatever was typed
        // before.
        agents->setFocus();
        agents->setCurrentIndex(0);
        QTest::keyClick(agents, Qt::Key_Down);
        QCOMPARE(f.reread().string(settings().defaultUserAgent.key()),
                 std::optional<QString>(agents->itemText(1)));

        c.preferenceDownloads();
        auto* limit = w.ibWinPreferences->findChild<QSpinBox*>(settings().maxDownloads.key());
        QVERIFY(limit && limit->isVisible());
        QTest::keyClick(limit, Qt::Key_Up);
        QCOMPARE(f.reread().integer(settings().maxDownloads.key()), std::optional<qint64>(1));
        // The inner line edit is selected so that the 4 replaces the 1; otherwise the digits would
        // join to 14 or 41.
        limit->findChild<QLineEdit*>()->selectAll();
        QTest::keyClicks(limit, QStringLiteral("4"));
        QCOMPARE(f.reread().integer(settings().maxDownloads.key()), std::optional<qint64>(4));

        auto* retries = w.ibWinPreferences->findChild<QSpinBox*>(settings().maxRetries.key());
        QVERIFY(retries && retries->isVisible());
        // One step down from this 5 gives the 4 expected below.
        QCOMPARE(retries->value(), 5);
        QTest::keyClick(retries, Qt::Key_Down);
        QCOMPARE(f.reread().integer(settings().maxRetries.key()), std::optional<qint64>(4));
    }

    void showsTheStoredValuesWhenShown()
    {
        ControllerFixture f(noReleaseNotes);
        f.start();
        AppController& c = *f.controller;
        const WindowElements& w = f.windows();
        // Filling the list at start-up chose nothing for the user.
        QCOMPARE(
            f.reread().string(settings().defaultUserAgent.key()),
            std::optional<QString>(QStringLiteral(
                "Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:26.0) Gecko/20100101 Firefox/27.0")));
        // These values are changed behind the window before it is first opened, so menuPreferences
        // has to load them when it shows it. autoStart is left alone and shows what was there
        // already.
        f.settings().setValue(settings().queueFiles.key(), true);
        f.settings().setValue(settings().notificationDone.key(), false);
        f.settings().setValue(settings().maxDownloads.key(), 3);
        f.settings().setValue(settings().defaultUserAgent.key(), QStringLiteral("Agent/2"));
        f.settings().setValue(settings().defaultTargetFolder.key(), QStringLiteral("/srv/files"));
        c.menuPreferences();
        auto* window = w.ibWinPreferences.data();
        QVERIFY(window->findChild<QCheckBox*>(settings().queueFiles.key())->isChecked());
        QVERIFY(!window->findChild<QCheckBox*>(settings().notificationDone.key())->isChecked());
        QVERIFY(window->findChild<QCheckBox*>(settings().autoStart.key())->isChecked());
        QCOMPARE(window->findChild<QSpinBox*>(settings().maxDownloads.key())->value(), 3);
        QCOMPARE(w.ibUserAgentPreferences->currentText(), QStringLiteral("Agent/2"));
        QCOMPARE(w.ibFolderPreferences->text(), QStringLiteral("/srv/files"));

        // The switch changes while the window is hidden, so a window that loaded its values only
        // at the first opening would still show it checked.
        c.menuDownloads();
        f.settings().setValue(settings().queueFiles.key(), false);
        c.menuPreferences();
        QVERIFY(!window->findChild<QCheckBox*>(settings().queueFiles.key())->isChecked());
    }

    void folderPickerStoresTheChosenFolder()
    {
        ControllerFixture f(noReleaseNotes);
        f.start();
        AppController& c = *f.controller;
        const WindowElements& w = f.windows();
        c.menuPreferences();
        const QString before = w.ibFolderPreferences->text();
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("target")));
        const QString target = f.dir.filePath(QStringLiteral("target"));

        // Returns while the dialog is still open, so the button must not block in an exec loop.
        // The result is null if no dialog appeared.
        auto openPicker = [&] {
            QTest::mouseClick(preferencesOf(f)->chooseFolderButton(), Qt::LeftButton);
            return w.ibWinPreferences->findChild<QFileDialog*>();
        };
        QPointer<QFileDialog> picker = openPicker();
        QVERIFY(picker);
        QVERIFY(picker->isVisible());
        QCOMPARE(picker->windowModality(), Qt::WindowModal);
        QCOMPARE(picker->fileMode(), QFileDialog::Directory);
        QCOMPARE(picker->windowTitle(), QStringLiteral("Select target folder"));
        picker->setDirectory(target);
        // Cancelling discards the folder already entered in the dialog: neither the shown path nor
        // the stored one may change.
        picker->reject();
        QCOMPARE(w.ibFolderPreferences->text(), before);
        QCOMPARE(f.reread().string(settings().defaultTargetFolder.key()),
                 std::optional<QString>(QStringLiteral("~/Downloads")));
        // Waits with a running event loop until the dialog is deleted, so that findChild in the
        // next openPicker can only return a new one.
        QTRY_VERIFY(!picker);

        picker = openPicker();
        QVERIFY(picker);
        picker->setDirectory(target);
        // accept is protected in QFileDialog but public in QDialog, hence the cast; as it is
        // virtual, the file dialog's own version still runs.
        static_cast<QDialog*>(picker.data())->accept();
        QCOMPARE(w.ibFolderPreferences->text(), target);
        QCOMPARE(f.reread().string(settings().defaultTargetFolder.key()),
                 std::optional<QString>(target));
    }
};

QTEST_MAIN(PreferencesWindowTest)
#include "PreferencesWindowTest.moc"
