// Times the controller with a long saved list: start-up (the sequence up to "Ready") and single
// ticks, on the offscreen platform with the real window layout.
//   bench-startup [ITEMS] [TICKS]
#include "app/controller/AppController.h"
#include "app/controller/DownloadsWindow.h"
#include "app/controller/WindowLayout.h"
#include "app/controller/core/SettingsTable.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int items = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int ticks = argc > 2 ? std::atoi(argv[2]) : 20;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    {
        // Settled states only: restored Downloading items would open thousands of connections,
        // and Added ones would be started by the ticks.
        const quint32 states[] = {4, 5, 6, 7};
        QVariantList files;
        for (int i = 0; i < items; ++i) {
            files.append(QVariantMap{
                {QStringLiteral("url"),
                 QStringLiteral("http://127.0.0.1:9/files/archive-%1.tar.gz").arg(i)},
                {QStringLiteral("localFile"),
                 QStringLiteral("/tmp/vornakel-bench/archive-%1.tar.gz").arg(i)},
                {QStringLiteral("size"), QVariant::fromValue(quint64(1048576) * quint64(i + 1))},
                {QStringLiteral("state"), QVariant::fromValue(states[i % 4])},
            });
        }
        // As the application left it at its last run: every setting there.
        SettingsStore store(path);
        settings().giveDefaults(store);
        store.setValue(DownloadList::savedListKey(), files);
        settings().releaseNotes.write(store, QStringLiteral("1.0.0"));
        store.flush();
    }

    QElapsedTimer clock;
    clock.start();
    SettingsStore store(path);
    const qint64 loaded = clock.nsecsElapsed();
    bool ready = false;
    ControllerServices services;
    services.announceReady = [&ready] { ready = true; };
    services.checkInternet = [](std::shared_ptr<std::atomic<bool>> verdict, bool) {
        *verdict = true;
    };
    WindowLayout layout;
    AppController controller(store, std::move(services));
    layout.connectController(controller);
    layout.downloadsWindow()->show();
    const qint64 windowsMade = clock.nsecsElapsed();
    controller.awakeFromNib();
    const qint64 startUp = clock.nsecsElapsed();
    controller.timer()->stop();

    // Every other tick one item changes state, so that its tick rewrites the saved list. Ticks
    // come a second apart in the application, by when the store's writer has long written the
    // previous save: each timed tick starts after the writes under way, as there.
    std::vector<double> tickTimes;
    std::vector<double> changedTickTimes;
    for (int i = 0; i < ticks; ++i) {
        const bool changed = i % 2 == 1;
        if (changed)
            controller.listOfDMFile()[i % items]->setState(DMFileStateStopped);
        store.waitForWrites();
        QElapsedTimer tick;
        tick.start();
        controller.timerUpdateTableView();
        (changed ? changedTickTimes : tickTimes).push_back(double(tick.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    auto report = [](const char* what, std::vector<double> times) {
        if (times.empty())
            return;
        std::sort(times.begin(), times.end());
        std::printf("%s: min %.2f ms  median %.2f ms  max %.2f ms over %zu ticks\n", what,
                    times.front(), times[times.size() / 2], times.back(), times.size());
    };
    std::printf("items %d  ready %s\n", items, ready ? "yes" : "no");
    std::printf("settings load      %8.1f ms\n", double(loaded) / 1e6);
    std::printf("windows made       %8.1f ms\n", double(windowsMade - loaded) / 1e6);
    std::printf("awakeFromNib       %8.1f ms (the list restored)\n",
                double(startUp - windowsMade) / 1e6);
    std::printf("start-up to Ready  %8.1f ms (settings load included)\n", double(startUp) / 1e6);
    report("tick, nothing changed   ", tickTimes);
    report("tick, one item changed  ", changedTickTimes);
    return ready ? 0 : 1;
}
