/*
 * Checks the commands that switch between the application's four main windows, the two menus that
 * offer them, and the small status view with its pop-up menu. Each test builds its own
 * ControllerFixture and calls start() before it asks for windows. A function ending in _data runs
 * first and supplies the rows for the test of the same name. Windows are passed around as indexes
 * into the list from mainWindows(), so rows, commands and checks depend on the order of that list.
 */
#include "ControllerFixture.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/ViewSysStat.h"
#include "app/controller/core/SettingsTable.h"

#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

namespace {
// Handed to the fixture by each test below. It is built during static initialisation, so
// settings() is called here before main() has created the application object.
const QVariantMap noReleaseNotes = {{settings().releaseNotes.key(), QStringLiteral("1.0.0")}};

QList<QWidget*> mainWindows(const WindowElements& w)
{
    // The position is the window's number in the test rows: 0 downloads, 1 preferences, 2 about, 3
    // release notes. A change of order here needs the same change in the rows and in the commands
    // array.
    return {w.ibWinDownload, w.ibWinPreferences, w.ibWinAbout, w.ibWinReleaseNotes};
}

// Searches depth first and returns the first match, or nullptr. Titles are compared exactly, so
// the "&" of the keyboard shortcut and the "…" character are part of them. The action that opens a
// submenu is itself compared before the submenu's contents.
QAction* actionTitled(const QList<QAction*>& actions, const QString& title)
{
    for (QAction* action : actions) {
        if (action->text() == title)
            return action;
        if (action->menu()) {
            if (QAction* found = actionTitled(action->menu()->actions(), title))
                return found;
        }
    }
    return nullptr;
}

QColor textColor(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}
} // namespace

class WindowCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void eachCommandShowsOnlyItsWindow_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QList<int>>("visibleBefore");
        const QList<int> all{0, 1, 2, 3};
        // Gives eight rows, two for each command. "All visible" proves that the other windows get
        // hidden, "none visible" that the command's own window gets shown.
        for (int command = 0; command < 4; ++command) {
            QTest::addRow("command %d, all visible", command) << command << command << all;
            QTest::addRow("command %d, none visible", command)
                << command << command << QList<int>{};
        }
        QTest::newRow("about over preferences and downloads") << 2 << 2 << QList<int>{0, 1};
    }

    void eachCommandShowsOnlyItsWindow()
    {
        QFETCH(int, command);
        QFETCH(int, shown);
        QFETCH(QList<int>, visibleBefore);
        ControllerFixture f(noReleaseNotes);
        f.start();
        AppController& c = *f.controller;
        const WindowElements& w = f.windows();
        const QList<QWidget*> windows = mainWindows(w);
        // Sets each window one way or the other, so that the outcome does not depend on what
        // start() left open.
        for (int i = 0; i < windows.size(); ++i)
            windows[i]->setVisible(visibleBefore.contains(i));
        // Same order as mainWindows(): commands[2] has to show window 2.
        const std::function<void()> commands[] = {
            [&c] { c.menuDownloads(); }, [&c] { c.menuPreferences(); }, [&c] { c.menuAbout(); },
            [&c] { c.menuReleaseNotes(); }};
        commands[command]();
        for (int i = 0; i < windows.size(); ++i)
            QCOMPARE(windows[i]->isVisible(), i == shown);
        // The window system grants activation some time after the call, so this is polled, while
        // visibility above can be compared at once.
        QTRY_COMPARE(QApplication::activeWindow(), windows[shown]);
    }

    void menusHoldTheCommands_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("shown");
        for (const bool tray : {false, true}) {
            const char* where = tray ? "tray" : "menu bar";
            QTest::addRow("%s: downloads", where) << tray << QStringLiteral("&Downloads") << 0;
            QTest::addRow("%s: preferences", where) << tray << QStringLiteral("&Preferences…") << 1;
            QTest::addRow("%s: about", where)
                << tray << QStringLiteral("&About Vornakel Downloader") << 2;
            QTest::addRow("%s: release notes", where)
                << tray << QStringLiteral("&Release Notes") << 3;
        }
    }

    void menusHoldTheCommands()
    {
        QFETCH(bool, tray);
        QFETCH(QString, title);
        QFETCH(int, shown);
        ControllerFixture f(noReleaseNotes);
        f.start();
        const WindowElements& w = f.windows();
        // The tray menu's actions are the commands themselves or open submenus; those of the menu
        // bar open its menus. actionTitled() goes down into either.
        const QList<QAction*> actions = tray ? w.ibSysStat->ibMenu->actions()
                                             : f.layout->downloadsWindow()->menuBar()->actions();
        QAction* action = actionTitled(actions, title);
        QVERIFY(action);
        // With all windows open first, triggering the action must also hide the other three; a
        // command that merely shows its own window fails.
        for (QWidget* window : mainWindows(w))
            window->show();
        action->trigger();
        const QList<QWidget*> windows = mainWindows(w);
        for (int i = 0; i < windows.size(); ++i)
            QCOMPARE(windows[i]->isVisible(), i == shown);
        // Install/Uninstall and Quit are in both menus as well.
        QVERIFY(actionTitled(actions, QStringLiteral("&Quit")));
        // Compared by pointer: the menu must hold the very action w.menuInstall, either at the top
        // level or in a submenu. The title is read from the action, so the check works with either
        // wording.
        QVERIFY(actions.contains(w.menuInstall.data()) ||
                actionTitled(actions, w.menuInstall->text()) == w.menuInstall);
    }

    void countsTurnWhiteWhileTheMenuIsOpen()
    {
        ControllerFixture f(noReleaseNotes);
        f.start();
        ViewSysStat* view = f.windows().ibSysStat;
        const QColor percent = textColor(view->ibPercent);
        QCOMPARE(textColor(view->ibFiles), QColor(Qt::black));
        QVERIFY(!view->isMenuVisible());

        // popup() returns at once, unlike exec(), which leaves the test free to look at the
        // colours while the menu is open.
        view->ibMenu->popup(QPoint(10, 10));
        QTRY_VERIFY(view->ibMenu->isVisible());
        QVERIFY(view->isMenuVisible());
        QCOMPARE(textColor(view->ibFiles), QColor(Qt::white));
        QCOMPARE(textColor(view->ibSpeed), QColor(Qt::white));
        // The percentage keeps the colour it had before the menu opened, whatever that was; it
        // does not follow the other two labels.
        QCOMPARE(textColor(view->ibPercent), percent);
        // A pixel next to the corner stands for the background, which must be painted in the
        // highlight colour.
        QCOMPARE(view->grab().toImage().pixelColor(1, 1),
                 view->palette().color(QPalette::Highlight));

        // The checks follow without waiting, so the view has to restore its colours within the
        // hide() call.
        view->ibMenu->hide();
        QVERIFY(!view->isMenuVisible());
        QCOMPARE(textColor(view->ibFiles), QColor(Qt::black));
        QCOMPARE(textColor(view->ibSpeed), QColor(Qt::black));
        QCOMPARE(textColor(view->ibPercent), percent);
    }

    void eitherButtonOpensTheMenu_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
    }

    void eitherButtonOpensTheMenu()
    {
        QFETCH(Qt::MouseButton, button);
        ControllerFixture f(noReleaseNotes);
        f.start();
        ViewSysStat* view = f.windows().ibSysStat;
        QVERIFY(view->isVisible());
        // Stays false unless the timer below finds the menu open. The timer has to be set before
        // the click: the click does not return while the menu is up, and it is the menu's loop
        // that runs the timer. Without the hide() in it the test would hang.
        bool sawOpen = false;
        // The menu runs its own loop until it closes.
        QTimer::singleShot(0, view, [&] {
            sawOpen = view->ibMenu->isVisible() && view->isMenuVisible();
            view->ibMenu->hide();
        });
        QTest::mouseClick(view, button);
        QVERIFY(sawOpen);
        QVERIFY(!view->isMenuVisible());
    }

    void indicatorShowsTheTickValues()
    {
        ControllerFixture f(noReleaseNotes);
        f.start();
        ViewSysStat* view = f.windows().ibSysStat;
        // Runs one tick by hand, so the test does not wait for a timer. The same text must then
        // appear in filesText(), in the label and in the tooltip.
        f.controller->timerUpdateTableView();
        QCOMPARE(view->filesText(), QStringLiteral("0 file"));
        QCOMPARE(view->ibFiles->text(), QStringLiteral("0 file"));
        QVERIFY(view->statusItem()->toolTip().contains(QStringLiteral("0 file")));
        QVERIFY(view->statusItem()->toolTip().contains(view->speedText()));
        QVERIFY(!view->statusItem()->icon().isNull());
        // The indicator stands in the downloads window too, for desktops without a tray.
        QVERIFY(f.layout->downloadsWindow()->isAncestorOf(view));
    }
};

// The .moc include after this is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(WindowCommandsTest)
#include "WindowCommandsTest.moc"
